// The telephone line and the game of the host launcher (`make run` and the
// host twin of the DOS runs): a Hayes modem on one COM channel of the
// simulated PC whose calls are TCP connections on the loopback address, and
// the stand-in game (standin.h), which the simulated DOS runs when the
// launcher starts VSIEGE.COM.
//
// and, on another channel, a null-modem cable to another computer: a TCP
// connection on the loopback address spoken as an emulator's null-modem
// wire (platform/host/tcp_null_modem.h).
//
// Options (also taken from the environment, the option winning):
//   --listen PORT       VSMODEM_LISTEN       calls to 127.0.0.1:PORT ring the line
//   --com N             VSMODEM_COM          the channel the modem is on (1-4, default 1)
//   --null-listen PORT  VSMODEM_NULL_LISTEN  the cable: wait on 127.0.0.1:PORT for the other end
//   --null-call PORT    VSMODEM_NULL_CALL    the cable: connect to the other end on 127.0.0.1:PORT
//   --null-com N        VSMODEM_NULL_COM     the channel the cable is on (1-4, default 2)
// With VSMODEM_GAME_STAMP=FILE the host's monotonic clock in seconds is
// added to FILE as a line each time the game starts (the benchmark's).
#pragma once
#include <string>

struct HostLineOptions {
    int com = 1;
    int listen_port = 0;  // 0: no calls come in
    int null_com = 2;
    int null_listen_port = 0;  // 0 and null_call_port 0: no cable
    int null_call_port = 0;
};

// Take the line options out of argv (the rest stay, in order); false with a
// message for a bad value.
bool host_line_options(int& argc, char** argv, HostLineOptions& options, std::string& error);

// Wire the modem (and the cable) to the simulated PC (after sim::reset) and
// hook the game. False with a message when a port cannot be listened on.
bool host_line_start(const HostLineOptions& options, std::string& error);
