/*
 * Helpers for TCP sockets bound to the loopback address, so that only programs on the same machine
 * can connect.
 */
#include "platform/host/loopback_socket.h"
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Adds the flag to those already set, which a plain F_SETFL would replace.
void non_blocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// With port 0 the system picks a free port, which loopback_port_of can then read back.
int loopback_listen(int port, std::string& error) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = loopback(port);
    if (fd < 0 || bind(fd, (sockaddr*)&a, sizeof a) != 0 || listen(fd, 1) != 0) {
        // Built before close, which may change errno.
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + strerror(errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    non_blocking(fd);
    return fd;
}

int loopback_port_of(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (fd < 0 || getsockname(fd, (sockaddr*)&a, &length) != 0) return -1;
    return ntohs(a.sin_port);
}

}  // namespace sim
