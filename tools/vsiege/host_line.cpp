#include "tools/vsiege/host_line.h"
#include <stdlib.h>
#include <stdio.h>
#include <strings.h>
#include <time.h>
#include <memory>
#include "platform/host/hayes_modem.h"
#include "platform/host/sim.h"
#include "platform/host/tcp_exchange.h"
#include "platform/host/tcp_null_modem.h"
#include "tools/vsiege/standin.h"

namespace {

std::unique_ptr<sim::TcpExchange> exchange;
std::unique_ptr<sim::HayesModem> modem;
std::unique_ptr<sim::TcpNullModem> cable;

bool number_in(const std::string& text, int low, int high, int& value) {
    // The limit of five digits keeps atoi within range, and signs and blanks are refused.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = atoi(text.c_str());
    return value >= low && value <= high;
}

bool take(const std::string& name, const std::string& text, int low, int high, int& value, std::string& error) {
    if (number_in(text, low, high, value)) return true;
    error = name + " wants a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not \"" +
            text + "\"";
    return false;
}

// The program's file name without its folder.
std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The options with a number, each with its variable and its range.
struct NumberOption {
    const char* option;
    const char* variable;
    int low, high;
    int HostLineOptions::*value;
};
const NumberOption NUMBER_OPTIONS[] = {
    {"--listen", "VSMODEM_LISTEN", 1, 65535, &HostLineOptions::listen_port},
    {"--com", "VSMODEM_COM", 1, 4, &HostLineOptions::com},
    {"--null-listen", "VSMODEM_NULL_LISTEN", 1, 65535, &HostLineOptions::null_listen_port},
    {"--null-call", "VSMODEM_NULL_CALL", 1, 65535, &HostLineOptions::null_call_port},
    {"--null-com", "VSMODEM_NULL_COM", 1, 4, &HostLineOptions::null_com},
};

}  // namespace

bool host_line_options(int& argc, char** argv, HostLineOptions& options, std::string& error) {
    for (const NumberOption& o : NUMBER_OPTIONS)
        if (const char* v = getenv(o.variable))
            if (!take(o.variable, v, o.low, o.high, options.*o.value, error)) return false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const NumberOption* option = nullptr;
        for (const NumberOption& o : NUMBER_OPTIONS)
            if (a == o.option) option = &o;
        if (option && i + 1 < argc) {
            if (!take(a, argv[++i], option->low, option->high, options.*option->value, error)) return false;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    bool cable_wanted = options.null_listen_port || options.null_call_port;
    if (cable_wanted && options.null_com == options.com) {
        error = "the modem and the null-modem cable are both on COM" + std::to_string(options.com);
        return false;
    }
    if (options.null_listen_port && options.null_call_port) {
        error = "the null-modem cable either listens or calls, not both";
        return false;
    }
    return true;
}

bool host_line_start(const HostLineOptions& options, std::string& error) {
    exchange = std::make_unique<sim::TcpExchange>();
    if (options.listen_port && !exchange->listen_on(options.listen_port, error)) return false;
    modem = std::make_unique<sim::HayesModem>(*exchange, options.com);
    sim::attach_line_peer(options.com, modem.get());
    if (options.null_listen_port || options.null_call_port) {
        cable = std::make_unique<sim::TcpNullModem>(options.null_com);
        if (options.null_listen_port && !cable->listen_on(options.null_listen_port, error)) return false;
        if (options.null_call_port) cable->call(options.null_call_port);
        sim::attach_line_peer(options.null_com, cable.get());
    }
    sim::on_exec = [](const std::string& path, const std::string& tail) -> int {
        if (strcasecmp(base_name(path).c_str(), "vsiege.com") != 0) return -1;
        if (const char* stamp = getenv("VSMODEM_GAME_STAMP")) {
            // For the benchmark: the host's monotonic clock as the game starts.
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (FILE* f = fopen(stamp, "a")) {
                fprintf(f, "%.3f\n", (double)now.tv_sec + now.tv_nsec / 1e9);
                fclose(f);
            }
        }
        return standin_game(tail.c_str());  // a normal end: termination type 0
    };
    return true;
}

// The simulated PC has no XMS driver.
void standin_free_parent_xms(uint16_t, bool) {}
