// A null-modem cable of the terminal run: the UART's line is a TCP
// connection on the loopback address, spoken as a PC emulator's null-modem
// wire is in its non-transparent form, so that the far end may be another
// `make run` or an emulator's `serial1=nullmodem ... transparent:0`.
//
// On the connection a data byte FFh goes as FFh FFh; FFh and any other byte
// is a status byte: bit 0 RTS, bit 1 DTR, bit 2 break, sent whenever the
// sender's outputs change, and once as the connection comes up. The far
// side's DTR shows as this UART's DSR and its RTS as CTS, as the cable wires
// them; DCD and RI stay low, as on the emulator's wire. One side listens on
// 127.0.0.1:PORT, the other calls it, and calls again every half second of
// the host's clock until it is taken; when the connection ends the far
// side's lines drop and a listening side takes the next one.
#pragma once
#include <stdint.h>
#include <string>
#include "platform/host/serial_line.h"

namespace sim {

class TcpNullModem : public LinePeer {
public:
    explicit TcpNullModem(int com) : com_(com) {}
    ~TcpNullModem() override;
    TcpNullModem(const TcpNullModem&) = delete;
    TcpNullModem& operator=(const TcpNullModem&) = delete;

    // Listen on 127.0.0.1:port (0: a free port); false with a message in `error`.
    bool listen_on(int port, std::string& error);
    int listening_port() const;  // -1 when not listening
    // Call 127.0.0.1:port, now and until a connection stands.
    void call(int port) { call_port_ = port; }
    bool connected() const { return conn_ >= 0; }

    void from_uart(uint8_t byte) override;
    void control_changed(bool dtr, bool rts, bool brk) override;
    void advance(uint64_t now_us) override;
    uint8_t status_lines() override;

    enum : uint8_t { WIRE_ESCAPE = 0xFF, WIRE_RTS = 0x01, WIRE_DTR = 0x02, WIRE_BREAK = 0x04 };

private:
    void take(int fd);
    void drop();
    void send_status();
    void flush();

    int com_;
    int listener_ = -1;
    int conn_ = -1;
    int call_port_ = 0;
    int64_t next_call_ms_ = 0;
    uint8_t outputs_ = 0;   // this side's status byte
    uint8_t far_ = 0;       // the far side's last status byte
    bool escape_ = false;   // an FFh came last
    std::string out_;       // bytes not yet taken by the socket
};

}  // namespace sim
