/*
 * Carries a modem's calls over non-blocking loopback TCP sockets. Dialling, answering and sending
 * only change state or queue bytes; poll() does the waiting work, turning socket state into at
 * most one event per call, so it has to be called repeatedly. A connection accepted from the
 * listener is held as the caller until answer() makes it the call, or until it is refused, hung up
 * or gone.
 */
#include "platform/host/tcp_exchange.h"
#include "platform/host/loopback_socket.h"
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

// The zero timeout makes this a test, not a wait. Hang-up and error count as readable so that the
// following accept or recv gets to report them.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

}  // namespace

TcpExchange::~TcpExchange() {
    close_call();
    if (caller_ >= 0) close(caller_);
    if (listener_ >= 0) close(listener_);
}

bool TcpExchange::listen_on(int port, std::string& error) {
    listener_ = loopback_listen(port, error);
    return listener_ >= 0;
}

int TcpExchange::listening_port() const { return loopback_port_of(listener_); }

int TcpExchange::loopback_port(const std::string& number) {
    std::string n;
    for (char c : number)
        if (c != ' ') n += c;
    size_t colon = n.rfind(':');
    if (colon == std::string::npos) return -1;
    std::string host = n.substr(0, colon), port = n.substr(colon + 1);
    if (host != "127.0.0.1" && host != "localhost") return -1;
    // At most five digits get through, so stoi can neither throw nor overflow; "localhost:70000"
    // passes here and is turned down by the range test below.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return -1;
    int p = std::stoi(port);
    return p >= 1 && p <= 65535 ? p : -1;
}

void TcpExchange::dial(const std::string& number, uint64_t) {
    close_call();
    dialling_ = true;
    // Failure is assumed until the connect is under way, so each early return leaves poll() to
    // report NO_CARRIER.
    dial_failed_ = true;
    int port = loopback_port(number);
    if (port < 0) return;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return;
    non_blocking(fd);
    sockaddr_in a = loopback(port);
    if (connect(fd, (sockaddr*)&a, sizeof a) != 0 && errno != EINPROGRESS) {
        close(fd);
        return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    call_ = fd;
    dial_failed_ = false;
}

void TcpExchange::answer(uint64_t) {
    // Ends any current call and empties the queue first, so nothing meant for an earlier call
    // reaches this caller.
    close_call();
    call_ = caller_;
    caller_ = -1;
}

void TcpExchange::refuse() {
    if (caller_ >= 0) close(caller_);
    caller_ = -1;
}

void TcpExchange::close_call() {
    if (call_ >= 0) close(call_);
    call_ = -1;
    dialling_ = false;
    out_.clear();
}

void TcpExchange::hang_up() {
    close_call();
    if (caller_ >= 0) close(caller_);
    caller_ = -1;
}

void TcpExchange::send(uint8_t byte) { out_ += (char)byte; }

const char* TcpExchange::no_calls() const {
    return listener_ >= 0 ? nullptr : "this terminal takes no calls: use --listen PORT";
}

ModemExchange::Event TcpExchange::poll(uint64_t, std::string& data) {
    if (dialling_) {
        if (dial_failed_) {
            dialling_ = false;
            return Event::NO_CARRIER;
        }
        pollfd p{call_, POLLOUT, 0};
        // Until the connect is decided poll() stops here, and new callers wait in the listener's
        // queue.
        if (::poll(&p, 1, 0) <= 0) return Event::NONE;
        int err = 0;
        socklen_t len = sizeof err;
        // A refused connect also wakes the poll; only SO_ERROR tells it from a completed one.
        getsockopt(call_, SOL_SOCKET, SO_ERROR, &err, &len);
        dialling_ = false;
        if (err != 0) {
            close_call();
            return Event::NO_CARRIER;
        }
        return Event::CONNECTED;
    }
    if (listener_ >= 0 && readable(listener_)) {
        int fd = accept(listener_, nullptr, nullptr);
        if (fd >= 0) {
            if (call_ >= 0 || caller_ >= 0) {
                close(fd);  // the line is engaged
            } else {
                non_blocking(fd);
                int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                caller_ = fd;
                return Event::INCOMING_CALL;
            }
        }
    }
    if (caller_ >= 0 && readable(caller_)) {  // the caller gave up before the answer
        char b;
        // MSG_PEEK leaves an early byte in place for the call; a result of 0 means the caller
        // closed.
        if (recv(caller_, &b, 1, MSG_PEEK) == 0) {
            close(caller_);
            caller_ = -1;
            return Event::CALL_GONE;
        }
    }
    if (call_ < 0) return Event::NONE;
    while (!out_.empty()) {
        // The socket may take only part of the queue; the rest stays, in order, for the next
        // poll().
        ssize_t n = ::send(call_, out_.data(), out_.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        out_.erase(0, (size_t)n);
    }
    if (readable(call_)) {
        char buffer[512];
        ssize_t n = recv(call_, buffer, sizeof buffer, 0);
        if (n > 0) {
            data.append(buffer, (size_t)n);
            return Event::DATA;
        }
        // The end shows only after the data before it has been read, so the last bytes are
        // delivered before NO_CARRIER.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            close_call();
            return Event::NO_CARRIER;
        }
    }
    return Event::NONE;
}

}  // namespace sim
