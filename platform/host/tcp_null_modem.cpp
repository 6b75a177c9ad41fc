/*
 * Joins a UART to a loopback TCP connection that carries data bytes and escaped status bytes in
 * one stream. Bytes and control changes from the UART are queued in out_, and advance() does the
 * socket work: it takes or places a connection, sends the queue, then decodes what arrived and
 * hands the data to the UART. Losing the connection clears the queue and the far side's lines, and
 * a later advance() tries again.
 */
#include "platform/host/tcp_null_modem.h"
#include "platform/host/loopback_socket.h"
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr int64_t CALL_AGAIN_MS = 500;

// Monotonic time keeps the retry interval unaffected by changes to the host's clock setting.
int64_t host_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

TcpNullModem::~TcpNullModem() {
    drop();
    if (listener_ >= 0) close(listener_);
}

bool TcpNullModem::listen_on(int port, std::string& error) {
    listener_ = loopback_listen(port, error);
    return listener_ >= 0;
}

int TcpNullModem::listening_port() const { return loopback_port_of(listener_); }

void TcpNullModem::take(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    non_blocking(fd);
    conn_ = fd;
    far_ = 0;
    escape_ = false;
    out_.clear();
    // The queue was just emptied, so the status pair is the first thing the far side receives.
    send_status();
}

void TcpNullModem::drop() {
    if (conn_ >= 0) close(conn_);
    conn_ = -1;
    far_ = 0;
    out_.clear();
}

void TcpNullModem::send_status() {
    out_ += (char)WIRE_ESCAPE;
    out_ += (char)outputs_;
}

void TcpNullModem::from_uart(uint8_t byte) {
    if (conn_ < 0) return;  // nobody on the other end: the byte is lost
    out_ += (char)byte;
    if (byte == WIRE_ESCAPE) out_ += (char)WIRE_ESCAPE;
}

void TcpNullModem::control_changed(bool dtr, bool rts, bool brk) {
    // Kept even with no connection, so that take() can announce the current state; DTR and RTS
    // without break give 03h.
    outputs_ = (uint8_t)((dtr ? WIRE_DTR : 0) | (rts ? WIRE_RTS : 0) | (brk ? WIRE_BREAK : 0));
    if (conn_ >= 0) send_status();
}

void TcpNullModem::flush() {
    while (conn_ >= 0 && !out_.empty()) {
        ssize_t n = ::send(conn_, out_.data(), out_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            out_.erase(0, (size_t)n);
            continue;
        }
        // A full or not yet connected socket keeps its queue for the next advance(); other
        // failures end the connection.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN)) return;
        drop();
    }
}

void TcpNullModem::advance(uint64_t) {
    if (conn_ < 0 && listener_ >= 0) {
        int fd = accept(listener_, nullptr, nullptr);
        if (fd >= 0) take(fd);
    }
    if (conn_ < 0 && call_port_ > 0 && host_ms() >= next_call_ms_) {
        // Set before the attempt, so a failed one also waits out the interval; the initial 0 lets
        // the first call go at once.
        next_call_ms_ = host_ms() + CALL_AGAIN_MS;
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(call_port_);
        if (fd >= 0 && connect(fd, (sockaddr*)&a, sizeof a) == 0) take(fd);  // the loopback answers at once
        else if (fd >= 0) close(fd);
    }
    if (conn_ < 0) return;
    flush();
    pollfd p{conn_, POLLIN, 0};
    while (conn_ >= 0 && ::poll(&p, 1, 0) > 0) {
        uint8_t buffer[512];
        ssize_t n = recv(conn_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            drop();
            break;
        }
        std::string data;
        for (ssize_t i = 0; i < n; ++i) {
            uint8_t b = buffer[i];
            // escape_ outlives the buffer, so a pair split between two reads still decodes: 41h
            // FFh FFh FFh 03h yields data 41h FFh and far_ = 03h.
            if (escape_) {
                escape_ = false;
                if (b == WIRE_ESCAPE) data += (char)b;
                else far_ = b;  // a break from the far side is not passed on
            } else if (b == WIRE_ESCAPE) {
                escape_ = true;
            } else {
                data += (char)b;
            }
        }
        if (!data.empty()) line_to_uart(com_, (const uint8_t*)data.data(), data.size());
    }
}

uint8_t TcpNullModem::status_lines() {
    // The lines cross over here: a far status of 02h, DTR alone, raises DSR and leaves CTS low.
    return (uint8_t)(((far_ & WIRE_DTR) ? LINE_DSR : 0) | ((far_ & WIRE_RTS) ? LINE_CTS : 0));
}

}  // namespace sim
