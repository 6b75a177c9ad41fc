// A Hayes-compatible modem behind a simulated serial channel.
//
// The modem is the UART's line peer (sim::LinePeer). In command mode it
// echoes what it receives, runs each line that begins with AT when the
// carriage return arrives, and answers with verbose (\r\nOK\r\n) or numeric
// results. ATD dials, ATA answers a ringing line, S0 = n answers by itself on
// the n-th ring, ATH or a drop of DTR hangs up (NO CARRIER). On a line that
// no call can reach (ModemExchange::no_calls) ATA and S0 = n with n > 0 are
// refused with "ERROR: " and the exchange's reason. Once connected
// (CONNECT <speed>, carrier detect raised) every byte goes to the far side
// and back. What lies beyond the telephone line is a ModemExchange: a
// scripted one for the tests, or TCP connections on the loopback address
// for the terminal run (tcp_exchange.h).
#pragma once
#include <stdint.h>
#include <deque>
#include <functional>
#include <string>
#include <vector>
#include "platform/host/serial_line.h"

namespace sim {

// The telephone network as a modem sees it.
struct ModemExchange {
    enum class Event {
        NONE,
        INCOMING_CALL,  // somebody calls this line; it rings until answered or given up
        CALL_GONE,      // the caller gave up before the line was answered
        CONNECTED,      // the number dialled has answered
        BUSY,
        NO_ANSWER,
        NO_CARRIER,     // the call failed, or the far side hung up
        DATA,           // bytes from the far side
    };
    virtual ~ModemExchange() = default;
    virtual void dial(const std::string& number, uint64_t now_us) = 0;
    virtual void answer(uint64_t now_us) = 0;  // take the incoming call
    virtual void refuse() = 0;                 // turn the incoming call away
    virtual void hang_up() = 0;                // end the call or the dial
    virtual void send(uint8_t byte) = 0;       // to the far side, while connected
    // Null when calls can reach this line; else why none can, and how to
    // make them, which the modem gives with the ERROR that refuses an
    // auto-answer or answer command.
    virtual const char* no_calls() const { return nullptr; }
    // The next event due by now_us; DATA appends its bytes to `data`.
    virtual Event poll(uint64_t now_us, std::string& data) = 0;
};

class HayesModem : public LinePeer {
public:
    // Result codes in their numeric form (V0).
    enum Result : uint8_t {
        OK = 0, CONNECT = 1, RING = 2, NO_CARRIER = 3, ERROR = 4, BUSY = 7, NO_ANSWER = 8,
    };
    static constexpr uint64_t RING_INTERVAL_US = 3'000'000;  // a ring every 3 s

    explicit HayesModem(ModemExchange& exchange, int com = 1);

    void from_uart(uint8_t byte) override;
    void control_changed(bool dtr, bool rts, bool brk) override;
    void advance(uint64_t now_us) override;
    uint8_t status_lines() override;

    // The speed reported with CONNECT (the DTE speed is not known to the line).
    uint32_t connect_speed = 57600;
    // Where the modem's output goes; by default the UART of its channel.
    std::function<void(const std::string&)> to_uart;

    // What the tests look at.
    bool connected() const { return state_ == State::ONLINE; }
    bool dtr() const { return dtr_; }
    std::vector<std::string> commands;  // every AT line run, as received (without CR)
    std::vector<std::string> results;   // every result sent, as text ("OK", "CONNECT 57600")
    int breaks = 0;                     // breaks seen on the line
    int hang_ups_by_dtr = 0;            // calls (or dials) ended by a drop of DTR
    int s_register(int n) const { return n >= 0 && n < S_REGISTERS ? s_[n] : 0; }

private:
    enum class State { COMMAND, DIALING, ONLINE };
    static constexpr int S_REGISTERS = 16;

    void run_line(const std::string& line, uint64_t now_us);
    void result(Result code, const std::string& detail = "");
    // ERROR with the reason behind a colon in the verbal form.
    void refusal(const char* reason);
    void go_online();
    void hang_up(bool report);
    void ring(uint64_t now_us);

    ModemExchange& exchange_;
    int com_;
    State state_ = State::COMMAND;
    std::string line_;
    bool echo_ = true, quiet_ = false, verbose_ = true;
    int s_[S_REGISTERS] = {};
    bool dtr_ = false, brk_ = false;
    uint64_t now_us_ = 0;
    bool ringing_ = false;       // an incoming call waits
    int rings_ = 0;
    uint64_t next_ring_us_ = 0;
    bool ring_indicator_ = false;
};

// A telephone network of the test's making: dials end the way the test says,
// calls arrive when it says, and what the modem sends is kept.
class ScriptedExchange : public ModemExchange {
public:
    Event dial_outcome = Event::CONNECTED;  // CONNECTED, BUSY, NO_ANSWER or NO_CARRIER
    uint64_t dial_delay_us = 2'000'000;     // from the dial to its outcome

    void incoming_call() { pending_.push_back(Event::INCOMING_CALL); }
    void far_side_sends(const std::string& bytes) { far_data_ += bytes; }
    void far_side_hangs_up() { pending_.push_back(Event::NO_CARRIER); }

    std::vector<std::string> dialled;  // numbers dialled
    int answers = 0, hang_ups = 0;
    std::string received;              // what reached the far side
    bool in_call() const { return in_call_; }

    void dial(const std::string& number, uint64_t now_us) override;
    void answer(uint64_t now_us) override;
    void refuse() override { ++refusals; }
    void hang_up() override;
    void send(uint8_t byte) override;
    Event poll(uint64_t now_us, std::string& data) override;
    int refusals = 0;

private:
    std::deque<Event> pending_;
    std::string far_data_;
    bool dialling_ = false, in_call_ = false;
    uint64_t dial_due_us_ = 0;
};

}  // namespace sim
