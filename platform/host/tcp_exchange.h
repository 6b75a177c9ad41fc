// The telephone network of the terminal run: calls are TCP connections on
// the loopback address, as the emulated modem of a PC emulator places them.
//
// Dialling "127.0.0.1:PORT" (or "localhost:PORT") connects to that port; any
// other number fails with NO CARRIER, so a call never leaves this machine.
// With a listening port, a connection to 127.0.0.1:PORT rings the line;
// without one no call can reach it, and the modem refuses to answer. The
// bytes of a call go through unchanged.
#pragma once
#include <string>
#include "platform/host/hayes_modem.h"

namespace sim {

class TcpExchange : public ModemExchange {
public:
    TcpExchange() = default;
    ~TcpExchange() override;
    TcpExchange(const TcpExchange&) = delete;
    TcpExchange& operator=(const TcpExchange&) = delete;

    // Take calls on 127.0.0.1:port (0: a free port of the system's choice);
    // false with a message in `error`.
    bool listen_on(int port, std::string& error);
    int listening_port() const;  // -1 when not listening

    void dial(const std::string& number, uint64_t now_us) override;
    void answer(uint64_t now_us) override;
    void refuse() override;
    void hang_up() override;
    void send(uint8_t byte) override;
    const char* no_calls() const override;
    Event poll(uint64_t now_us, std::string& data) override;

    // The port of a dial string: "127.0.0.1:PORT" or "localhost:PORT"
    // (blanks ignored); -1 for anything else.
    static int loopback_port(const std::string& number);

private:
    void close_call();

    int listener_ = -1;
    int caller_ = -1;   // an incoming connection not yet answered
    int call_ = -1;     // the connection of the call
    bool dialling_ = false;
    bool dial_failed_ = false;
    std::string out_;   // bytes not yet taken by the socket
};

}  // namespace sim
