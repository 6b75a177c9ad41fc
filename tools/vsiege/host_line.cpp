#include "tools/vsiege/host_line.h"
#include <stdlib.h>
#include <strings.h>
#include <memory>
#include "platform/host/hayes_modem.h"
#include "platform/host/sim.h"
#include "platform/host/tcp_exchange.h"
#include "tools/vsiege/standin.h"

namespace {

std::unique_ptr<sim::TcpExchange> exchange;
std::unique_ptr<sim::HayesModem> modem;

bool number_in(const std::string& text, int low, int high, int& value) {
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

}  // namespace

bool host_line_options(int& argc, char** argv, HostLineOptions& options, std::string& error) {
    if (const char* v = getenv("VSMODEM_LISTEN"))
        if (!take("VSMODEM_LISTEN", v, 1, 65535, options.listen_port, error)) return false;
    if (const char* v = getenv("VSMODEM_COM"))
        if (!take("VSMODEM_COM", v, 1, 4, options.com, error)) return false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--listen" || a == "--com") && i + 1 < argc) {
            bool ok = a == "--listen" ? take(a, argv[++i], 1, 65535, options.listen_port, error)
                                      : take(a, argv[++i], 1, 4, options.com, error);
            if (!ok) return false;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

bool host_line_start(const HostLineOptions& options, std::string& error) {
    exchange = std::make_unique<sim::TcpExchange>();
    if (options.listen_port && !exchange->listen_on(options.listen_port, error)) return false;
    modem = std::make_unique<sim::HayesModem>(*exchange, options.com);
    sim::attach_line_peer(options.com, modem.get());
    sim::on_exec = [](const std::string& path, const std::string& tail) -> int {
        if (strcasecmp(base_name(path).c_str(), "vsiege.com") != 0) return -1;
        return standin_game(tail.c_str());  // a normal end: termination type 0
    };
    return true;
}

// The simulated PC has no XMS driver.
void standin_free_parent_xms(uint16_t, bool) {}
