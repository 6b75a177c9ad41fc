// TCP sockets on the host's loopback interface, for the simulated PC's
// lines to the outside (the TCP modem's exchange, the TCP null-modem
// cable): nothing here ever reaches another machine.
#pragma once
#include <netinet/in.h>
#include <string>

namespace sim {

// 127.0.0.1:port.
sockaddr_in loopback(int port);
void non_blocking(int fd);
// A non-blocking socket listening on 127.0.0.1:port (0: a free port), or -1
// with the reason in `error`.
int loopback_listen(int port, std::string& error);
// The port a listening socket has, or -1.
int loopback_port_of(int fd);

}  // namespace sim
