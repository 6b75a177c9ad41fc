/*
 * Plays the modem as a state machine that is in command mode, dialing or online. Bytes from the
 * UART enter at from_uart, which by state gathers them into a command line, gives up the dial or
 * passes them to the exchange. The exchange's events and the clock enter through advance, which
 * also stores the time that commands run with, as from_uart is given none. Replies leave through
 * to_uart. The scripted exchange at the end hands its events out one per poll.
 */
#include "platform/host/hayes_modem.h"
#include <ctype.h>
#include <stdio.h>
#include <string.h>

namespace sim {

namespace {

constexpr uint8_t CR = 13, LF = 10, BACKSPACE = 8;
constexpr int S_AUTO_ANSWER_RINGS = 0;

const char* result_text(HayesModem::Result code) {
    switch (code) {
    case HayesModem::OK: return "OK";
    case HayesModem::CONNECT: return "CONNECT";
    case HayesModem::RING: return "RING";
    case HayesModem::NO_CARRIER: return "NO CARRIER";
    case HayesModem::ERROR: return "ERROR";
    case HayesModem::BUSY: return "BUSY";
    case HayesModem::NO_ANSWER: return "NO ANSWER";
    }
    return "ERROR";
}

// The decimal number at line[i], advancing i; `none` when there is no digit.
int number_at(const std::string& line, size_t& i, int none) {
    // The caller's `none` tells a missing number from a zero: "ATH" reads as "ATH0", while "ATS=1"
    // yields -1 as the register and is refused.
    if (i >= line.size() || !isdigit((unsigned char)line[i])) return none;
    int value = 0;
    while (i < line.size() && isdigit((unsigned char)line[i])) value = value * 10 + (line[i++] - '0');
    return value;
}

}  // namespace

// The default to_uart holds `this`, so the modem must outlive every use of that callback, copies
// of it included.
HayesModem::HayesModem(ModemExchange& exchange, int com) : exchange_(exchange), com_(com) {
    to_uart = [this](const std::string& bytes) {
        line_to_uart(com_, (const uint8_t*)bytes.data(), bytes.size());
    };
}

void HayesModem::result(Result code, const std::string& detail) {
    std::string text = result_text(code);
    if (!detail.empty()) text += " " + detail;
    // Recorded before the quiet check, so results also holds what ATQ1 keeps from the UART.
    results.push_back(text);
    if (quiet_) return;
    if (verbose_) to_uart("\r\n" + text + "\r\n");
    else to_uart(std::to_string((int)code) + "\r");
}

void HayesModem::refusal(const char* reason) {
    std::string text = std::string(result_text(ERROR)) + ": " + reason;
    results.push_back(text);
    if (quiet_) return;
    if (verbose_) to_uart("\r\n" + text + "\r\n");
    else to_uart(std::to_string((int)ERROR) + "\r");
}

void HayesModem::from_uart(uint8_t byte) {
    if (state_ == State::ONLINE) {
        exchange_.send(byte);
        return;
    }
    // The byte is used up by this: it is neither echoed nor kept for the next command line.
    if (state_ == State::DIALING) {  // a character during the dial abandons it
        exchange_.hang_up();
        state_ = State::COMMAND;
        result(NO_CARRIER);
        return;
    }
    // Echo comes before the byte is interpreted, so the carriage return that ends "ATE0" is still
    // echoed.
    if (echo_) to_uart(std::string(1, (char)byte));
    if (byte == CR) {
        std::string line = line_;
        line_.clear();
        // A line without the AT prefix is dropped with no result at all.
        if (line.size() >= 2 && toupper((unsigned char)line[0]) == 'A' && toupper((unsigned char)line[1]) == 'T')
            run_line(line, now_us_);
        return;
    }
    if (byte == LF) return;
    if (byte == BACKSPACE) {
        if (!line_.empty()) line_.pop_back();
        return;
    }
    // Characters past 255 are echoed but not stored, which bounds the line until CR or a backspace
    // makes room.
    if (line_.size() < 255) line_ += (char)byte;
}

// The commands after "AT", one after the other; a dial ends the line.
void HayesModem::run_line(const std::string& line, uint64_t now_us) {
    commands.push_back(line);
    // Skips the "AT" that from_uart has checked for.
    size_t i = 2;
    while (i < line.size()) {
        char c = (char)toupper((unsigned char)line[i++]);
        if (c == ' ') continue;
        switch (c) {
        case 'D': {
            if (i < line.size() && strchr("TPtp", line[i])) ++i;
            std::string number = line.substr(i);
            while (!number.empty() && number.front() == ' ') number.erase(0, 1);
            while (!number.empty() && number.back() == ' ') number.pop_back();
            if (number.empty()) return result(ERROR);
            if (ringing_) ringing_ = false;
            // No result yet: the outcome arrives as an event in advance, which acts on it only
            // while the state is still DIALING.
            state_ = State::DIALING;
            exchange_.dial(number, now_us);
            return;
        }
        case 'A':
            if (exchange_.no_calls()) return refusal(exchange_.no_calls());
            if (!ringing_) return result(NO_CARRIER);
            ringing_ = false;
            exchange_.answer(now_us);
            // Returns without the closing OK, since go_online reports CONNECT; the rest of the
            // line is not run.
            return go_online();
        case 'H':
            number_at(line, i, 0);
            hang_up(false);
            break;
        case 'Z':
            number_at(line, i, 0);
            echo_ = true, quiet_ = false, verbose_ = true;
            for (int& s : s_) s = 0;
            break;
        case 'E': echo_ = number_at(line, i, 0) != 0; break;
        case 'Q': quiet_ = number_at(line, i, 0) != 0; break;
        case 'V': verbose_ = number_at(line, i, 0) != 0; break;
        case 'S': {
            int reg = number_at(line, i, -1);
            // A register number must be followed by '=' or '?', so "ATS0" alone is an error, as is
            // a register of 16 or more.
            if (reg < 0 || reg >= S_REGISTERS || i >= line.size()) return result(ERROR);
            if (line[i] == '=') {
                ++i;
                int value = number_at(line, i, 0);
                // Setting the register to 0 is accepted even on a line without calls, as it only
                // turns auto-answer off.
                if (reg == S_AUTO_ANSWER_RINGS && value > 0 && exchange_.no_calls())
                    return refusal(exchange_.no_calls());
                s_[reg] = value;
            } else if (line[i] == '?') {
                ++i;
                char value[8];
                snprintf(value, sizeof value, "%03d", s_[reg]);
                to_uart(std::string("\r\n") + value + "\r\n");
            } else {
                return result(ERROR);
            }
            break;
        }
        case '&':  // &C, &D and the like: accepted and ignored
            if (i < line.size()) ++i;
            number_at(line, i, 0);
            break;
        case 'L': case 'M': case 'X': case 'O':
            number_at(line, i, 0);
            break;
        default:
            // Commands before the unknown one keep their effect; those after it are not run.
            return result(ERROR);
        }
    }
    result(OK);
}

void HayesModem::go_online() {
    state_ = State::ONLINE;
    rings_ = 0;
    ring_indicator_ = false;
    result(CONNECT, std::to_string(connect_speed));
}

// With `report` false the caller gives its own result, as ATH does with OK.
void HayesModem::hang_up(bool report) {
    bool was_up = state_ != State::COMMAND;
    if (was_up) exchange_.hang_up();
    state_ = State::COMMAND;
    if (was_up && report) result(NO_CARRIER);
}

void HayesModem::control_changed(bool dtr, bool rts, bool brk) {
    (void)rts;
    // Counts the rising edge only, so a break held over several calls is one break.
    if (brk && !brk_) ++breaks;
    brk_ = brk;
    // Needs DTR to have been up: the first call with DTR low is no drop, as dtr_ starts false.
    bool dropped = dtr_ && !dtr;
    dtr_ = dtr;
    if (dropped && state_ != State::COMMAND) {
        ++hang_ups_by_dtr;
        hang_up(true);
    }
}

void HayesModem::ring(uint64_t now_us) {
    ++rings_;
    next_ring_us_ = now_us + RING_INTERVAL_US;
    result(RING);
    // With S0=2 the first ring only reports RING; the second reports RING, then answers and
    // reports CONNECT.
    if (s_[S_AUTO_ANSWER_RINGS] > 0 && rings_ >= s_[S_AUTO_ANSWER_RINGS]) {
        ringing_ = false;
        exchange_.answer(now_us);
        go_online();
    }
}

void HayesModem::advance(uint64_t now_us) {
    now_us_ = now_us;
    std::string data;
    for (;;) {
        data.clear();
        ModemExchange::Event e = exchange_.poll(now_us, data);
        if (e == ModemExchange::Event::NONE) break;
        switch (e) {
        case ModemExchange::Event::INCOMING_CALL:
            if (state_ != State::COMMAND || !dtr_) {  // engaged, or a terminal that is not ready
                exchange_.refuse();
                break;
            }
            ringing_ = true;
            rings_ = 0;
            // Due at once, so the first ring comes in this same call, after the event loop.
            next_ring_us_ = now_us;
            break;
        case ModemExchange::Event::CALL_GONE:
            ringing_ = false;
            ring_indicator_ = false;
            break;
        case ModemExchange::Event::CONNECTED:
            if (state_ == State::DIALING) go_online();
            break;
        case ModemExchange::Event::BUSY:
        case ModemExchange::Event::NO_ANSWER:
            if (state_ == State::DIALING) {
                state_ = State::COMMAND;
                result(e == ModemExchange::Event::BUSY ? BUSY : NO_ANSWER);
            }
            break;
        case ModemExchange::Event::NO_CARRIER:
            ringing_ = false;
            // In command mode a late NO_CARRIER gives no result, so a call already ended is not
            // reported twice.
            if (state_ != State::COMMAND) {
                state_ = State::COMMAND;
                result(NO_CARRIER);
            }
            break;
        case ModemExchange::Event::DATA:
            if (state_ == State::ONLINE) to_uart(data);
            break;
        case ModemExchange::Event::NONE:
            break;
        }
    }
    if (ringing_ && state_ == State::COMMAND && now_us >= next_ring_us_) ring(now_us);
    // A ring at 10 s sets the next to 13 s; the indicator then holds while now + 3 < 13 + 1, that
    // is until 11 s.
    ring_indicator_ = ringing_ && now_us + RING_INTERVAL_US < next_ring_us_ + 1'000'000;  // for a second per ring
}

uint8_t HayesModem::status_lines() {
    uint8_t lines = LINE_CTS | LINE_DSR;
    if (state_ == State::ONLINE) lines |= LINE_DCD;
    if (ring_indicator_) lines |= LINE_RI;
    return lines;
}

// ---- ScriptedExchange -----------------------------------------------------------

void ScriptedExchange::dial(const std::string& number, uint64_t now_us) {
    dialled.push_back(number);
    dialling_ = true;
    dial_due_us_ = now_us + dial_delay_us;
}

void ScriptedExchange::answer(uint64_t) {
    ++answers;
    in_call_ = true;
}

void ScriptedExchange::hang_up() {
    ++hang_ups;
    dialling_ = in_call_ = false;
}

void ScriptedExchange::send(uint8_t byte) {
    if (in_call_) received += (char)byte;
}

ModemExchange::Event ScriptedExchange::poll(uint64_t now_us, std::string& data) {
    // Queued events go ahead of a due dial outcome and of far data.
    if (!pending_.empty()) {
        Event e = pending_.front();
        pending_.pop_front();
        if (e == Event::NO_CARRIER) in_call_ = false;
        return e;
    }
    if (dialling_ && now_us >= dial_due_us_) {
        dialling_ = false;
        in_call_ = dial_outcome == Event::CONNECTED;
        return dial_outcome;
    }
    // Bytes the far side sent before the call was up wait here until it is.
    if (in_call_ && !far_data_.empty()) {
        data = far_data_;
        far_data_.clear();
        return Event::DATA;
    }
    return Event::NONE;
}

}  // namespace sim
