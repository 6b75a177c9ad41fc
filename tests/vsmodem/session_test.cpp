// The session start on the simulated PC: the launcher's driver talks to the
// Hayes modem model on COM1 through the simulated UART, the telephone
// network is scripted, and the game is the exec hook of the test.
#include <string.h>
#include <functional>
#include <memory>
#include "console/keyboard.h"
#include "console/screen.h"
#include "launcher/app.h"
#include "launcher/session.h"
#include "platform/bda.h"
#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>
#include "platform/host/hayes_modem.h"
#include "platform/host/tcp_exchange.h"
#include "platform/host/uart.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "serial/serial.h"
#include "settings/settings.h"
#include "tests/support/sim_test.h"
#include "tests/vsmodem/serial_fixture.h"

namespace {

// The session list, as the user moves in it.
const std::initializer_list<int16_t> CHOOSE_DIAL = {KEY_ENTER};
const std::initializer_list<int16_t> CHOOSE_AUTO_ANSWER = {KEY_DOWN, KEY_ENTER};
const std::initializer_list<int16_t> CHOOSE_MANUAL_ANSWER = {KEY_DOWN, KEY_DOWN, KEY_ENTER};

// The driver's program-start state, as the serial tests set it.
struct DriverStart : SerialTest {
    using SerialTest::driver_program_start;
};

struct GameCall {
    std::string path, tail;
    sim::UartRegisters uart;
    ScreenShot screen;  // as the launcher left it to the game (given back to DOS, cells kept)
    size_t keys_waiting_after = 0;
};

class SessionTest : public SimTest {
public:
    std::unique_ptr<sim::ScriptedExchange> exchange;
    std::unique_ptr<sim::HayesModem> modem;
    std::vector<GameCall> games;
    int game_status = 0;                  // what the game returns (-1: DOS could not run it)
    std::vector<int16_t> keys_in_game;    // typed while the game runs
    std::function<void()> during_wait;    // called at every poll of the program

    void SetUp() override {
        SimTest::SetUp();
        write_file("vsiege.com", "stand-in");
        restart();
    }

    // A fresh machine with a fresh modem and network on COM1.
    void restart() {
        boot();
        DriverStart::driver_program_start();
        exchange = std::make_unique<sim::ScriptedExchange>();
        modem = std::make_unique<sim::HayesModem>(*exchange, 1);
        games.clear();
        sim::ticks_per_read = 1;
        sim::attach_line_peer(1, modem.get());
        ASSERT_EQ(1, app_init());
        set(SETTING_PHONE_NUMBER, "5551234");
        sim::on_exec = [this](const std::string& path, const std::string& tail) {
            games.push_back(GameCall{path, tail, sim::uart_registers(1), ScreenShot::take()});
            for (int16_t k : keys_in_game) sim::key_push_code(k);
            return game_status;
        };
        sim::on_poll = [this] {
            if (during_wait) during_wait();
        };
    }

    void TearDown() override {
        sim::attach_line_peer(1, nullptr);
        SimTest::TearDown();
    }

    static void set(SettingId id, const char* text) { copy_text(setting_value(id), text, setting_capacity(id)); }

    // Screen rows as they stood at the n-th key wait (from the end when negative).
    const ScreenShot& wait_screen(int n) {
        return screens.at(n >= 0 ? (size_t)n : screens.size() + n);
    }
    // The text of status row r at that key wait, without the trailing blanks.
    static std::string status(const ScreenShot& s, int r) {
        std::string t = s.row(r).substr(2);
        return t.substr(0, t.find_last_not_of(' ') + 1);
    }
    std::string error_message(const ScreenShot& s) {
        std::string t = s.row(s.rows / 2);
        size_t a = t.find_first_not_of(' ', 4), b = t.find_last_not_of(' ', 75);
        return t.substr(a, b - a + 1);
    }
    // The line was hung up: a break went out and DTR dropped, with the call ended.
    void expect_hung_up() {
        EXPECT_GE(modem->breaks, 1);
        EXPECT_FALSE(modem->dtr());
        EXPECT_FALSE(modem->connected());
        EXPECT_EQ(0, sim::uart_registers(1).mcr);
    }
};

TEST_F(SessionTest, DialRunsTheGameOnTheLiveLineAndHangsUpAfterwards) {
    keys(CHOOSE_DIAL);
    keys({KEY_ENTER});  // "Press a key to continue"
    keys_in_game = {'x', KEY_ESC, KEY_F1};
    set(SETTING_PHONE_NUMBER, "555 1234  [Office]");
    EXPECT_EQ(1, session_start());

    EXPECT_EQ((std::vector<std::string>{"ATS0=0 Q0 V1", "ATDT555 1234"}), modem->commands);
    EXPECT_EQ((std::vector<std::string>{"555 1234"}), exchange->dialled);
    ASSERT_EQ(1u, games.size());
    EXPECT_EQ(" PORTX 3F8,4 NOCTS DUEL", games[0].tail);
    // The game finds the line up and programmed, the driver gone.
    EXPECT_EQ(0x0B, games[0].uart.mcr);
    EXPECT_EQ(0x00, games[0].uart.ier);
    EXPECT_EQ(0x03, games[0].uart.lcr);
    EXPECT_EQ(12, games[0].uart.divisor);

    // Keys typed during the game are gone; the message waits for a fresh one.
    ASSERT_EQ(2u, screens.size());
    EXPECT_NE(std::string::npos, sim::stdout_text.find("\r\nPress a key to continue\r\n"));
    EXPECT_EQ(0u, sim::keys_waiting());
    expect_hung_up();
    EXPECT_EQ(1, modem->hang_ups_by_dtr);
    EXPECT_FALSE(exchange->in_call());
    EXPECT_EQ("Returning from Vector Siege...", row(0).substr(25, 30));
}

TEST_F(SessionTest, StatusRowsOfAFullRun) {
    keys(CHOOSE_DIAL);
    keys({KEY_ENTER});
    EXPECT_EQ(1, session_start());
    ASSERT_EQ(1u, games.size());
    const ScreenShot& spawning = games[0].screen;
    const char* expected[] = {
        "Channel configuration:  COM1 speed=9600 port=3F8 IRQ=4",
        "Sending modem initialization command \"ATS0=0 Q0 V1\"",
        "Sending modem dial command \"ATDT5551234\"",
        "Press ESC to abort connection",
        "Waiting for modem to connect...",
        "Connection successful",
        "Modem said CONNECT 57600",  // the modem's whole connect line
        "Spawning Vector Siege...",
    };
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(expected[i], status(spawning, 5 + i)) << "row " << 5 + i;
        EXPECT_EQ(0x1F, spawning.attr(2, 5 + i));
    }
    EXPECT_EQ("", status(spawning, 13));
}

TEST_F(SessionTest, AnswerModesSendTheirCommand) {
    struct Case {
        std::initializer_list<int16_t> choice;
        const char* command;
        const char* line;
    };
    const Case cases[] = {
        {CHOOSE_AUTO_ANSWER, "ATS0=1", "Sending modem auto-answer command \"ATS0=1\""},
        {CHOOSE_MANUAL_ANSWER, "ATA", "Sending modem manual answer command \"ATA\""},
    };
    for (const Case& c : cases) {
        restart();
        keys(c.choice);
        keys({KEY_ENTER});  // the time-out's error box
        exchange->incoming_call();
        EXPECT_EQ(0, session_start());
        ASSERT_EQ(2u, modem->commands.size());
        EXPECT_EQ(c.command, modem->commands[1]);
        EXPECT_EQ(c.line, status(wait_screen(-1), 7));
    }
}

TEST_F(SessionTest, AutoAnswerTakesTheCallOnTheFirstRing) {
    keys(CHOOSE_AUTO_ANSWER);
    keys({KEY_ENTER});
    bool called = false;
    during_wait = [&] {
        // The call comes once the modem has been told to answer.
        if (!called && modem->s_register(0) == 1) {
            exchange->incoming_call();
            called = true;
        }
    };
    EXPECT_EQ(1, session_start());
    EXPECT_EQ(1, exchange->answers);
    EXPECT_EQ(1u, games.size());
    EXPECT_EQ("RING", modem->results.at(modem->results.size() - 3));
    expect_hung_up();
}

TEST_F(SessionTest, FailureRows) {
    struct Case {
        const char* name;
        std::function<void(SessionTest&)> arrange;
        std::initializer_list<int16_t> keys;
        const char* message;     // null: no error box
        size_t commands;         // AT lines the modem received
        bool break_sent;
    };
    const Case cases[] = {
        {"ESC in the list", [](SessionTest&) {}, {KEY_ESC}, nullptr, 0, false},
        {"return to the form", [](SessionTest&) {}, {KEY_UP, KEY_ENTER}, nullptr, 0, false},
        {"channel 9", [](SessionTest&) { set(SETTING_COM_CHANNEL, "COM9  port 3F8  IRQ 4"); },
         {KEY_ENTER, KEY_ENTER}, "Failed initializing communication channel", 0, false},
        {"speed 0", [](SessionTest&) { set(SETTING_COM_SPEED, "fast"); },
         {KEY_ENTER, KEY_ENTER}, "Failed initializing communication parameters", 0, false},
        {"no serial port", [](SessionTest&) { sim::uart_remove(1); },
         {KEY_ENTER, KEY_ENTER}, "Failed initializing communication channel:  no serial port at 3F8h", 0, false},
        {"no serial port at the base set", [](SessionTest&) { set(SETTING_COM_CHANNEL, "COM3  port 2E0  IRQ 5"); },
         {KEY_ENTER, KEY_ENTER}, "Failed initializing communication channel:  no serial port at 2E0h", 0, false},
        {"no answer", [](SessionTest& t) { t.exchange->dial_outcome = sim::ModemExchange::Event::NO_ANSWER; },
         {KEY_ENTER, KEY_ENTER}, "Modem said NO ANSWER:  the other side did not answer; try again later", 2, true},
        {"busy", [](SessionTest& t) { t.exchange->dial_outcome = sim::ModemExchange::Event::BUSY; },
         {KEY_ENTER, KEY_ENTER}, "Modem said BUSY:  the other line is in use; try again later", 2, true},
        {"no number", [](SessionTest&) { set(SETTING_PHONE_NUMBER, ""); },
         {KEY_ENTER, KEY_ENTER}, "No number to dial:  Enter on Telephone Number opens the directory", 0, false},
        {"only a name and blanks", [](SessionTest&) { set(SETTING_MODEM_DIAL, "at dp "); set(SETTING_PHONE_NUMBER, "  [Office]"); },
         {KEY_ENTER, KEY_ENTER}, "No number to dial:  Enter on Telephone Number opens the directory", 0, false},
        {"ATD and no number", [](SessionTest&) { set(SETTING_MODEM_DIAL, "ATD"); set(SETTING_PHONE_NUMBER, ""); },
         {KEY_ENTER, KEY_ENTER}, "No number to dial:  Enter on Telephone Number opens the directory", 0, false},
        {"the modem is off", [](SessionTest&) { sim::attach_line_peer(1, nullptr); },
         {KEY_ENTER, KEY_ENTER}, "The modem did not answer:  nothing came back on COM1 (port 3F8h IRQ 4)", 0, false},
        {"the modem is off, and the initialisation silences it", [](SessionTest&) {
             sim::attach_line_peer(1, nullptr);
             set(SETTING_MODEM_INIT, "ATE0Q1");
         }, {KEY_ENTER, KEY_ENTER}, "Timed out waiting for modem to connect:  the modem never answered", 0, false},
        {"IRQ 3 set, the port raises IRQ 4", [](SessionTest&) { set(SETTING_COM_CHANNEL, "COM1  port 3F8  IRQ 3"); },
         {KEY_ENTER, KEY_ENTER}, "No interrupt came from the serial port:  no IRQ 3 from port 3F8h", 1, true},
        {"IRQ 4 set, the port raises IRQ 5", [](SessionTest&) { sim::uart_place(1, 0x3F8, 5); },
         {KEY_ENTER, KEY_ENTER}, "No interrupt came from the serial port:  no IRQ 4 from port 3F8h", 1, true},
        {"time-out 0", [](SessionTest&) { set(SETTING_MODEM_TIMEOUT, "0"); },
         {KEY_ENTER, KEY_ENTER}, "Timed out waiting for modem to connect", 2, true},
        {"time-out not a number", [](SessionTest&) { set(SETTING_MODEM_TIMEOUT, "soon"); },
         {KEY_ENTER, KEY_ENTER}, "Timed out waiting for modem to connect", 2, true},
        {"empty connect text", [](SessionTest&) { set(SETTING_MODEM_CONNECT, ""); },
         {KEY_ENTER, KEY_ENTER}, "Timed out waiting for modem to connect", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        c.arrange(*this);
        keys(c.keys);
        EXPECT_EQ(0, session_start());
        EXPECT_TRUE(games.empty());
        EXPECT_EQ(c.commands, modem->commands.size());
        EXPECT_EQ(c.break_sent ? 1 : 0, modem->breaks);
        EXPECT_FALSE(modem->dtr());
        EXPECT_EQ(0, sim::uart_registers(1).mcr);
        EXPECT_EQ(0u, sim::keys_waiting());
        if (c.message) {
            EXPECT_EQ(c.message, error_message(wait_screen(-1)));
        }
        // The driver let go of the vector of IRQ 4 whatever happened.
        EXPECT_EQ(0, com_hooked);
    }
}

// Only a bare dial prefix counts as nothing to dial: a dial command that
// carries the number, or is more than a prefix, goes to the modem as before.
TEST_F(SessionTest, DialCommandsThatCarryTheNumberAreSent) {
    struct Case {
        const char* dial;
        const char* number;
        const char* sent;
        const char* box;
    };
    const Case cases[] = {
        {"ATDT5551234", "", "ATDT5551234", "Modem said NO ANSWER:  the other side did not answer; try again later"},
        {"ATDTgames.example.net", ":5000", "ATDTgames.example.net:5000",
         "Modem said NO ANSWER:  the other side did not answer; try again later"},
        {"ATX3DT", "", "ATX3DT", "Modem said ERROR:  the command was refused; check the command and number"},
        {"ATDTP", "", "ATDTP", "Modem said NO ANSWER:  the other side did not answer; try again later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dial);
        restart();
        set(SETTING_MODEM_DIAL, c.dial);
        set(SETTING_PHONE_NUMBER, c.number);
        exchange->dial_outcome = sim::ModemExchange::Event::NO_ANSWER;
        keys(CHOOSE_DIAL);
        keys({KEY_ENTER});
        EXPECT_EQ(0, session_start());
        ASSERT_EQ(2u, modem->commands.size());
        EXPECT_EQ(c.sent, modem->commands[1]);
        EXPECT_EQ(c.box, error_message(wait_screen(-1)));
    }
}

// ESC in each pause and in the wait ends the session at once: the abort's
// status line, the hang-up, and no further command for the modem.
TEST_F(SessionTest, EscInEveryPauseAndInTheWaitEndsTheSession) {
    struct Case {
        const char* where;
        std::function<bool(SessionTest&)> now;  // the moment to press ESC
        size_t commands;
        int abort_row;
    };
    const Case cases[] = {
        {"the pause after the initialisation", [](SessionTest& t) { return t.modem->commands.size() == 1; }, 1, 7},
        {"the pause after the dial command", [](SessionTest& t) { return t.modem->commands.size() == 2; }, 2, 8},
        {"the wait", [](SessionTest&) { return sim::row_text(9).find("Waiting") != std::string::npos; }, 2, 10},
        {"the pause after the connect",
         [](SessionTest&) { return sim::row_text(11).find("Modem said CONNECT 57600") != std::string::npos; }, 2, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        restart();
        keys(CHOOSE_DIAL);
        exchange->dial_delay_us = c.abort_row == 12 ? 500'000 : 60'000'000;
        if (c.abort_row != 12) exchange->dial_outcome = sim::ModemExchange::Event::NO_ANSWER;
        during_wait = [&] {
            if (c.now(*this)) {
                sim::key_push_code('a');  // other keys are swallowed
                sim::key_push_code(KEY_ESC);
                during_wait = nullptr;
            }
        };
        EXPECT_EQ(0, session_start());
        EXPECT_EQ(nullptr, during_wait);
        EXPECT_TRUE(games.empty());
        EXPECT_EQ("Connection aborted by user", status(ScreenShot::take(), c.abort_row));
        EXPECT_EQ(c.commands, modem->commands.size());
        EXPECT_EQ(1, modem->breaks);
        EXPECT_FALSE(modem->dtr());
        EXPECT_FALSE(modem->connected());
        EXPECT_EQ(0u, sim::keys_waiting());
        during_wait = nullptr;
    }
}

// Not one byte back by the end of the pause after the initialisation: a
// box that names the channel, before the dial goes out and well within 3
// seconds of the choice, unless the command itself may keep the modem quiet.
TEST_F(SessionTest, ASilentModemIsToldAfterThePauseUnlessTheCommandSilencedIt) {
    const char* SILENT = "The modem did not answer:  nothing came back on COM2 (port 2F8h IRQ 3)";
    const char* TIMED_OUT = "Timed out waiting for modem to connect:  the modem never answered";
    struct Case {
        const char* init;
        const char* box;
    };
    const Case cases[] = {
        {"ATS0=0 Q0 V1", SILENT},
        {"  at&q5 e0", SILENT},  // &Q is another command
        {"ATQ1 Q0", SILENT},     // the last Q counts
        {"ATQ", SILENT},         // Q alone is Q0
        {"ATE0 Q1", TIMED_OUT},
        {"AT Q2", TIMED_OUT},
        {"", TIMED_OUT},         // no AT command: a modem answers nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.init);
        restart();
        sim::attach_line_peer(1, nullptr);
        RecordingPeer nothing_attached;  // takes the bytes, answers nothing
        nothing_attached.com = 2;
        sim::attach_line_peer(2, &nothing_attached);
        set(SETTING_COM_CHANNEL, "COM2  port 2F8  IRQ 3");
        set(SETTING_MODEM_INIT, c.init);
        set(SETTING_MODEM_TIMEOUT, "15");
        keys(CHOOSE_DIAL);
        keys({KEY_ENTER});
        std::vector<uint32_t> waits;
        auto key_wait = sim::on_key_wait;
        sim::on_key_wait = [&] {
            waits.push_back(sim::ticks());
            key_wait();
        };
        EXPECT_EQ(0, session_start());
        sim::on_key_wait = key_wait;
        EXPECT_EQ(c.box, error_message(wait_screen(-1)));
        ASSERT_EQ(2u, waits.size());  // the list, the box
        if (c.box == SILENT) {
            EXPECT_LT(waits[1] - waits[0], 3 * 18u);
            std::string sent(nothing_attached.sent.begin(), nothing_attached.sent.end());
            EXPECT_EQ(std::string(c.init) + "\r", sent) << "no dial after the initialisation";
        }
        bool broke = false;
        for (const auto& control : nothing_attached.controls) broke |= control.brk;
        EXPECT_TRUE(broke);
        EXPECT_FALSE(nothing_attached.controls.back().dtr);
        sim::attach_line_peer(2, nullptr);
    }
}

TEST_F(SessionTest, TransmitRingThatStaysFullFailsTheCommand) {
    // A transmitter that never sends, and a ring that the session finds
    // nearly full once it has opened the port: room for the initialisation
    // command and its CR, or none at all. (Bytes from before the session
    // cannot do it: com_open starts with an empty ring.) Nothing reaches the
    // modem, so the second case's command tells it to keep quiet: else the
    // silence after the initialisation would end the session first.
    struct Case {
        uint16_t free_slots;
        const char* init;
        const char* message;
    };
    const Case cases[] = {
        {0, "ATS0=0 Q0 V1", "Failed sending initialization command to modem"},
        {7, "ATE0Q1", "Failed sending command to modem"},
    };
    for (const Case& c : cases) {
        restart();
        set(SETTING_MODEM_INIT, c.init);
        sim::uart_set_quirks(1, sim::UartQuirks{false, true});
        bool filled = false;
        sim::on_interrupt_window = [&] {
            if (filled || !com_hooked) return;
            filled = true;
            tx_idle = 0;
            tx_count = (uint16_t)(COM_RING_SIZE - c.free_slots);
            tx_head = (uint16_t)(tx_count & COM_RING_MASK);
        };
        keys({KEY_ENTER, KEY_ENTER});
        EXPECT_EQ(0, session_start());
        EXPECT_EQ(c.message, error_message(wait_screen(-1)));
        EXPECT_EQ(0, sim::uart_registers(1).mcr);
        EXPECT_EQ(0u, modem->commands.size());
        EXPECT_TRUE(filled);
        sim::on_interrupt_window = nullptr;
    }
}

// Whatever the game's result, the line is hung up as soon as it is back.
TEST_F(SessionTest, GameResultRuleAndTheHangUpOnEveryPath) {
    struct Case {
        int status;           // -1: not started
        bool program_there;
        const char* message;  // null: success
    };
    const Case cases[] = {
        {0, true, nullptr},
        {-1, false, "Failed spawning Vector Siege"},
        {-1, true, "Failed spawning Vector Siege"},
        {1, true, "Vector Siege ended with exit code 1"},
        {0x0100, true, "Vector Siege was stopped with Ctrl-C"},
        {0x0200, true, "Vector Siege was stopped by a critical error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        restart();
        if (!c.program_there) std::filesystem::remove("vsiege.com");
        game_status = c.status;
        keys(CHOOSE_DIAL);
        keys({KEY_ENTER});
        uint8_t mask = port_in8(PIC1_DATA);
        // The key after the game ("Press a key to continue", or the box's)
        // is waited for with the call already ended: break, then DTR down.
        bool line_up_at_key = true;
        auto key_wait = sim::on_key_wait;
        sim::on_key_wait = [&] {
            line_up_at_key = modem->dtr() || modem->breaks == 0 || modem->connected();
            key_wait();
        };
        EXPECT_EQ(c.message ? 0 : 1, session_start());
        sim::on_key_wait = key_wait;
        EXPECT_FALSE(line_up_at_key);
        // The timer and the keyboard unmasked as before, also after a game
        // DOS could not start.
        EXPECT_EQ(mask, port_in8(PIC1_DATA));
        if (c.message) {
            EXPECT_EQ(c.message, error_message(wait_screen(-1)));
            EXPECT_EQ(std::string::npos, sim::stdout_text.find("Press a key"));
        }
        expect_hung_up();
        EXPECT_EQ(1, modem->hang_ups_by_dtr);
        if (!c.program_there) write_file("vsiege.com", "stand-in");
    }
}

TEST_F(SessionTest, CallLostInThePauseAfterTheConnectStartsNoGame) {
    // The far end of the line as the test plays it: the connect response,
    // then what happens in the pause after "Connection successful".
    struct Case {
        const char* name;
        bool carrier;              // DCD up from the start
        const char* with_connect;  // bytes right behind the connect response
        const char* in_pause;      // bytes in the pause
        bool carrier_drops;        // DCD falls in the pause
        bool lost;
        bool rises_in_pause = false;  // DCD comes up a few ticks into the pause, and falls later
    };
    const Case cases[] = {
        {"refused at once", false, "\r\nNO CARRIER\r\n", "", false, true},
        {"NO CARRIER in the pause", true, "", "\r\nNO CARRIER\r\n", false, true},
        {"carrier drops without a word", true, "", "", true, true},
        {"a carrier that never came up", false, "", "", false, false},
        {"a carrier held, and data that only looks like it", true, "", "NO CARRIE\r\n", false, false},
        {"a carrier that comes up in the pause and drops", false, "", "", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        RecordingPeer line;
        line.lines = (uint8_t)(sim::LINE_CTS | sim::LINE_DSR | (c.carrier ? sim::LINE_DCD : 0));
        sim::attach_line_peer(1, &line);
        keys(CHOOSE_DIAL);
        keys({KEY_ENTER});  // the error box, or the key after the game
        int step = 0;
        uint32_t pause_start = 0;
        during_wait = [&] {
            if (step == 0 && com_hooked && line.sent.size() == 13) {  // the initialisation and its CR
                line.send("\r\nOK\r\n");
                step = -1;
            } else if (step == -1 && sim::row_text(9).find("Waiting") != std::string::npos) {
                line.send(std::string("CONNECT 57600\r\n") + c.with_connect);
                step = 1;
            } else if (step == 1 && sim::row_text(10).find("Connection successful") != std::string::npos) {
                line.send(std::string(c.in_pause));
                if (c.carrier_drops && !c.rises_in_pause) line.lines = sim::LINE_CTS | sim::LINE_DSR;
                pause_start = sim::ticks();
                step = 2;
            } else if (step == 2 && c.rises_in_pause && sim::ticks() - pause_start >= 5) {
                line.lines = sim::LINE_CTS | sim::LINE_DSR | sim::LINE_DCD;
                step = 3;
            } else if (step == 3 && sim::ticks() - pause_start >= 15) {
                line.lines = sim::LINE_CTS | sim::LINE_DSR;
                step = 4;
            }
        };
        EXPECT_EQ(c.lost ? 0 : 1, session_start());
        EXPECT_EQ(c.lost ? 0u : 1u, games.size());
        if (c.lost) {
            EXPECT_EQ("The connection was lost before the game started", error_message(wait_screen(-1)));
        }
        // Hung up either way: a break went out, then DTR dropped.
        bool broke = false;
        for (const auto& control : line.controls) broke |= control.brk;
        EXPECT_TRUE(broke);
        ASSERT_FALSE(line.controls.empty());
        EXPECT_FALSE(line.controls.back().dtr);
        EXPECT_EQ(0, com_hooked);
        during_wait = nullptr;
        sim::attach_line_peer(1, nullptr);
    }
}

TEST_F(SessionTest, FarSideHangingUpInThePauseEndsTheSession) {
    // The modem model: NO CARRIER and the carrier's drop together.
    keys(CHOOSE_DIAL);
    keys({KEY_ENTER});
    bool hung = false;
    during_wait = [&] {
        if (!hung && modem->connected() && sim::row_text(10).find("Connection successful") != std::string::npos) {
            exchange->far_side_hangs_up();
            hung = true;
        }
    };
    EXPECT_EQ(0, session_start());
    EXPECT_TRUE(games.empty());
    EXPECT_EQ("The connection was lost before the game started", error_message(wait_screen(-1)));
    EXPECT_GE(modem->breaks, 1);
    EXPECT_FALSE(modem->dtr());
}

TEST_F(SessionTest, ScreenLeftUnusableByTheGameIsTakenBackInTheStartMode) {
    struct Case {
        uint8_t left_mode;  // what the game sets
        int status;         // what it returns
        bool mode_set;      // the launcher sets a mode on the way back
    };
    const Case cases[] = {
        {0x13, 0, true},  // 320 x 200 graphics, 40 columns in the BIOS bytes
        {0x12, 0, true},  // 640 x 480 graphics, 80 columns
        {0x01, 0, true},  // 40 x 25 text
        {0x13, 1, true},  // and on the failure path
        {0x03, 0, true},  // the launcher's own mode: set again all the same (palette, font, display start)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left_mode);
        restart();
        game_status = c.status;
        keys(CHOOSE_DIAL);
        keys({KEY_ENTER});
        auto play = sim::on_exec;
        sim::on_exec = [&](const std::string& path, const std::string& tail) {
            Regs r{};
            r.al = c.left_mode;
            sim::interrupt(0x10, r);
            sim::mode_sets = 0;
            return play(path, tail);
        };
        EXPECT_EQ(c.status ? 0 : 1, session_start());
        EXPECT_EQ(c.mode_set, sim::mode_sets > 0);
        EXPECT_EQ(3, sim::memory[0x449]);
        EXPECT_EQ(80, sim::columns());
        if (c.status) EXPECT_EQ("Vector Siege ended with exit code 1", error_message(wait_screen(-1)));
        else EXPECT_EQ("Returning from Vector Siege...", row(0).substr(25, 30));
        // DOS gets the start mode back, and no mode is set at exit for it.
        sim::mode_sets = 0;
        app_shutdown();
        EXPECT_EQ(3, sim::memory[0x449]);
        EXPECT_EQ(80, sim::columns());
        EXPECT_EQ(0, sim::mode_sets);
    }
}

TEST_F(SessionTest, TextScreenOfAnotherSizeLeftByTheGameGivesWayToTheStartScreen) {
    keys(CHOOSE_DIAL);
    keys({KEY_ENTER});
    auto play = sim::on_exec;
    sim::on_exec = [&](const std::string& path, const std::string& tail) {
        Regs r{};
        r.ax = 0x1112;  // the 8 x 8 font: 80 x 50
        sim::interrupt(0x10, r);
        sim::mode_sets = 0;
        return play(path, tail);
    };
    EXPECT_EQ(1, session_start());
    EXPECT_EQ(1, sim::mode_sets) << "the start mode set again";
    EXPECT_EQ(25, sim::rows());
    EXPECT_EQ("Returning from Vector Siege...", row(0).substr(25, 30));
    app_shutdown();
    EXPECT_EQ(3, sim::memory[0x449]);
    EXPECT_EQ(25, sim::rows()) << "DOS gets its 80 x 25 back";
}

TEST_F(SessionTest, GameThatStaysResidentOverTheLostImageHangsUpAndEndsWithStatus1) {
    // The game stays resident right above the launcher, hooked on the
    // channel's IRQ with it unmasked, a speed of its own set with the
    // divisor latch left selected, and another drive and folder current: the
    // launcher's image comes back into another block, runs its whole way
    // back there, and ends.
    sim::exec_image_lost = true;
    game_status = 0x0300;
    keys(CHOOSE_DIAL);
    FarAddr found[3];
    const uint8_t vectors[] = {INT_DOS_CTRL_C, INT_DOS_CRITICAL, 0x0C};
    uint8_t mask = port_in8(PIC1_DATA);
    app_shutdown();  // the guards off again: the vectors as the launcher finds them
    for (int i = 0; i < 3; ++i) found[i] = dos_get_vector(vectors[i]);
    ASSERT_EQ(1, app_init());
    auto play = sim::on_exec;
    sim::on_exec = [&](const std::string& path, const std::string& tail) {
        dos_set_vector(0x0C, sim::foreign_handler_entry([](IntFrame&) { port_out8(PIC1_COMMAND, PIC_EOI); }));
        port_out8(PIC1_DATA, 0);
        port_out8(0x3FB, 0x83);
        port_out8(0x3F8, 0x80);
        port_out8(0x3F9, 0x01);  // 300 bps
        sim::current_drive = 3;
        sim::current_directory = "GAME";
        return play(path, tail);
    };
    int status = -1;
    try {
        session_start();
    } catch (const sim::ProgramExit& e) {
        status = e.status;
    }
    EXPECT_EQ(1, status);
    ASSERT_EQ(1u, games.size());
    expect_hung_up();
    EXPECT_EQ(2, sim::current_drive);
    EXPECT_EQ("", sim::current_directory);
    EXPECT_EQ(0, sim::uart_registers(1).ier);
    EXPECT_EQ(0, sim::uart_registers(1).lcr & 0xC0) << "break and divisor latch off";
    EXPECT_EQ(0x180, sim::uart_registers(1).divisor) << "the hang-up wrote no divisor byte";
    for (int i = 0; i < 3; ++i) {
        FarAddr now = dos_get_vector(vectors[i]);
        EXPECT_TRUE(now.off == found[i].off && now.seg == found[i].seg) << (int)vectors[i];
    }
    EXPECT_EQ(mask, port_in8(PIC1_DATA));
    EXPECT_NE(std::string::npos, sim::stdout_text.find("\r\nNot enough memory to return from the game\r\n"));
}

TEST_F(SessionTest, ImageDamagedInExtendedMemoryTakesTheLostPathWithItsOwnMessage) {
    // The game freed the launcher's XMS block, or took and filled it again:
    // the image that comes back is not the one that went out.
    sim::exec_copy_damaged = true;
    keys(CHOOSE_DIAL);
    int status = -1;
    try {
        session_start();
    } catch (const sim::ProgramExit& e) {
        status = e.status;
    }
    EXPECT_EQ(1, status);
    ASSERT_EQ(1u, games.size());
    expect_hung_up();
    EXPECT_NE(std::string::npos,
              sim::stdout_text.find("\r\nThe game damaged the copy of VSMODEM kept in extended memory\r\n"));
}

TEST_F(SessionTest, WhateverTheGameLeavesTheLauncherHangsUpAndDosGetsItsMachineBack) {
    // Each game leaves one thing behind; the far side keeps talking.
    struct Case {
        const char* left;
        std::function<void()> leave;
        int status;
        bool vectors_kept;  // a resident game keeps the vectors it set
    };
    const FarAddr stray{0x0100, 0x2345};  // in the game's freed memory: nothing of ours runs there
    const Case cases[] = {
        {"IRQ 4 hooked, receive interrupts on, unmasked", [&] {
             dos_set_vector(0x0C, stray);
             port_out8(0x3F9, 0x01);  // IER: received data
             port_out8(0x3FC, 0x0B);  // DTR, RTS, OUT2
             port_out8(PIC1_DATA, (uint8_t)(port_in8(PIC1_DATA) & ~0x10));
         }, 0, false},
        {"INT 1Ch hooked", [&] { dos_set_vector(0x1C, stray); }, 0, false},
        {"every IRQ masked", [] { port_out8(PIC1_DATA, 0xFF); }, 0, false},
        {"every IRQ unmasked", [] { port_out8(PIC1_DATA, 0x00); }, 0, false},
        {"page 1, the cursor hidden, a border colour", [] {
             Regs r{};
             r.ah = 0x05;
             r.al = 1;
             sim::interrupt(0x10, r);
             r = Regs{};
             r.ah = 0x01;
             r.cx = 0x2000;
             sim::interrupt(0x10, r);
             sim::border_colour = 4;
         }, 0, false},
        {"failed, IRQ 4 hooked", [&] { dos_set_vector(0x0C, stray); }, 1, false},
        {"resident, INT 1Ch hooked", [&] { dos_set_vector(0x1C, FarAddr{0x0010, 0x9000}); }, 0x0300, true},
        {"resident, INT 21h hooked", [&] { dos_set_vector(0x21, FarAddr{0x0010, 0x9000}); }, 0x0300, true},
        {"the first and the last vector hooked", [&] {
             dos_set_vector(0x00, stray);  // divide error
             dos_set_vector(0xFF, stray);
         }, 0, false},
        {"another drive and folder, the speaker on", [] {
             dos_change_drive_and_folder(3, "\\GAME");
             port_out8(PORT_SYSTEM_CONTROL, (uint8_t)(port_in8(PORT_SYSTEM_CONTROL) ^ SYSTEM_SPEAKER_BITS));
         }, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        restart();
        game_status = c.status;
        keys(CHOOSE_DIAL);
        keys({KEY_ENTER});  // "Press a key to continue", or the error box
        uint8_t vectors[1024], mask = port_in8(PIC1_DATA);
        uint8_t speaker = port_in8(PORT_SYSTEM_CONTROL) & SYSTEM_SPEAKER_BITS;
        uint16_t shape = bda_word(BDA_CURSOR_SHAPE);
        memcpy(vectors, sim::memory, sizeof vectors);
        uint8_t vectors_left[1024];
        auto play = sim::on_exec;
        sim::on_exec = [&](const std::string& path, const std::string& tail) {
            int status = play(path, tail);
            c.leave();
            memcpy(vectors_left, sim::memory, sizeof vectors_left);
            exchange->far_side_sends("more from the far side");
            return status;
        };
        try {
            EXPECT_EQ(c.status ? 0 : 1, session_start());
        } catch (const sim::ProgramExit& e) {
            FAIL() << e.why;
        }
        ASSERT_EQ(1u, games.size());
        expect_hung_up();
        EXPECT_EQ(0, memcmp(c.vectors_kept ? vectors_left : vectors, sim::memory, sizeof vectors));
        EXPECT_EQ(mask, port_in8(PIC1_DATA));
        EXPECT_EQ(0, bda_byte(BDA_ACTIVE_PAGE)) << "the launcher draws on page 0";
        EXPECT_EQ(shape, bda_word(BDA_CURSOR_SHAPE));
        EXPECT_EQ(0, sim::border_colour);
        EXPECT_EQ(2, sim::current_drive);
        EXPECT_EQ("", sim::current_directory);
        EXPECT_EQ(speaker, port_in8(PORT_SYSTEM_CONTROL) & SYSTEM_SPEAKER_BITS);
        app_shutdown();
        EXPECT_EQ(0, bda_byte(BDA_ACTIVE_PAGE));
        EXPECT_EQ(shape, bda_word(BDA_CURSOR_SHAPE));
        EXPECT_EQ(0, sim::border_colour);
    }
}

TEST_F(SessionTest, GameIsFoundAlongPath) {
    std::filesystem::remove("vsiege.com");
    std::filesystem::create_directories("games/vsiege");
    write_file("games/vsiege/VSIEGE.COM", "stand-in");
    sim::set_environment({"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS;games\\none\\;games\\vsiege"});
    keys(CHOOSE_DIAL);
    keys({KEY_ENTER});
    EXPECT_EQ(1, session_start());
    ASSERT_EQ(1u, games.size());
    EXPECT_EQ("games/vsiege/VSIEGE.COM", games[0].path);
}

TEST_F(SessionTest, GameArgumentsFollowTheSettings) {
    struct Case {
        const char* channel;
        const char* handshake;
        const char* mission;
        const char* tail;
    };
    const Case cases[] = {
        {"COM1  port 3F8  IRQ 4", "OFF", "Duel mode", " PORTX 3F8,4 NOCTS DUEL"},
        {"COM2  port 2F8  IRQ 3", "Use RTS/CTS", "Wing mode", " PORTX 2F8,3 CTS WING"},
        {"COM4  port 2E8  IRQ 7", "off", "duel", " PORTX 2E8,7 CTS WING"},
        {"COM3  port 3e8  IRQ 4", "OFF", "Duel mode", " PORTX 003,0 NOCTS DUEL"},
    };
    for (const Case& c : cases) {
        char tail[128];
        ChannelText ch = parse_channel(c.channel);
        build_game_tail(tail, sizeof tail, ch.base, ch.irq, c.handshake, c.mission);
        EXPECT_EQ(c.tail, std::string(tail)) << c.channel;
    }
}

TEST_F(SessionTest, ChannelSpeedAndDialParsing) {
    struct ChannelCase {
        const char* text;
        int16_t channel, base, irq;
    };
    const ChannelCase channels[] = {
        {"COM2  port 2F8  IRQ 3", 2, 0x2F8, 3},
        {"COM3  port 3e8  IRQ 4", 3, 3, 0},
        {"COM1  port 3F8  IRQ 4", 1, 0x3F8, 4},
        {"COM", -48, 0, 0},
        {"", -48, 0, 0},
        {"COM4 port\t2E8 IRQ 7", 4, 0, 7},  // a tab is part of a word
    };
    for (const ChannelCase& c : channels) {
        ChannelText ch = parse_channel(c.text);
        EXPECT_EQ(c.channel, ch.channel) << c.text;
        EXPECT_EQ(c.base, ch.base) << c.text;
        EXPECT_EQ(c.irq, ch.irq) << c.text;
    }
    EXPECT_EQ(9600, parse_decimal("9600"));
    EXPECT_EQ(0, parse_decimal(""));
    EXPECT_EQ(0, parse_decimal("fast"));
    EXPECT_EQ(115200, parse_decimal(" \t115200 bps"));
    EXPECT_EQ(-5, parse_decimal("-5"));

    struct DialCase {
        const char* dial;
        const char* number;
        const char* command;
    };
    const DialCase dials[] = {
        {"ATDT", "5551234", "ATDT5551234"},
        {"ATDT", "5551234 [Office]", "ATDT5551234"},
        {"ATDT", "555 1234  [Office]", "ATDT555 1234"},
        {"ATDT", "127.0.0.1:7001 [Machine B]", "ATDT127.0.0.1:7001"},
        {"AT", "[x]", "AT"},       // a "[" from the third byte on is seen
        {"A", "[x]", "A[x]"},      // one in the first two bytes is not
        {"", " [x]", " [x]"},
        {"ATDT", "1[a] [b]", "ATDT1[a]"},
        {"ATDT", "", "ATDT"},
    };
    for (const DialCase& c : dials) {
        char command[128];
        build_dial_command(command, sizeof command, c.dial, c.number);
        EXPECT_EQ(c.command, std::string(command)) << c.dial << c.number;
    }
}

TEST_F(SessionTest, ConnectResponseIsFoundWhereverItBegins) {
    struct Case {
        const char* stream;
        int ends_at;  // index of the byte that completes the match, -1 for none
    };
    const Case cases[] = {
        {"xxCONNECT 2400", 8},
        {"CCONNECT", 7},
        {"CONCONNECT", 9},
        {"CONNEC", -1},
        {"\r\nRING\r\n\r\nCONNECT 57600\r\n", 16},
        {"CONNECXCONNECT", 13},
    };
    for (const Case& c : cases) {
        uint16_t matched = 0;
        int end = -1;
        for (int i = 0; c.stream[i] && end < 0; ++i) {
            matched = connect_match_step("CONNECT", matched, (uint8_t)c.stream[i]);
            if (matched == 7) end = i;
        }
        EXPECT_EQ(c.ends_at, end) << c.stream;
    }
    // A response with a repeated start: "AAB" in "AAAB".
    uint16_t m = 0;
    for (char c : std::string("AAAB")) m = connect_match_step("AAB", m, (uint8_t)c);
    EXPECT_EQ(3, m);
}

TEST_F(SessionTest, ConnectAfterAFalseStartStartsTheGame) {
    keys(CHOOSE_DIAL);
    keys({KEY_ENTER});
    set(SETTING_MODEM_INIT, "ATZ");
    exchange->dial_outcome = sim::ModemExchange::Event::NO_ANSWER;
    exchange->dial_delay_us = 600'000'000;  // the network itself never answers
    bool sent = false;
    during_wait = [&] {
        if (!sent && modem->commands.size() == 2 && sim::row_text(9).find("Waiting") != std::string::npos) {
            const char* bytes = "CCONNECT 9600\r\n";
            sim::line_to_uart(1, (const uint8_t*)bytes, strlen(bytes));
            sent = true;
        }
    };
    EXPECT_EQ(1, session_start());
    EXPECT_EQ(1u, games.size());
}

// What the modem says while the launcher waits for the connect response,
// in each kind of session, and what it means there: the meanings hold on a
// telephone line and in DOSBox alike (NO CARRIER after a dial is a busy
// machine too; ERROR after a manual answer is nothing ringing). The modem's
// own words after a colon take the place of the meaning. The modem is quiet and echoes nothing, so that
// only the lines of the case reach the launcher, each part of the stream in
// a read of its own.
TEST_F(SessionTest, ModemAnswersEndTheWaitOrNot) {
    const char* TIMED_OUT = "Timed out waiting for modem to connect";
    const char* GAME = "";  // the connect response wins: the game runs
    const char* NO_CARRIER = "Modem said NO CARRIER:  the line is busy, or nobody answered the call";
    const char* NO_CALL = "Modem said NO CARRIER:  no call to answer, or the caller hung up";
    const char* BUSY = "Modem said BUSY:  the other line is in use; try again later";
    const char* NO_TONE = "Modem said NO DIALTONE:  no phone line on the modem; check the cable";
    const char* NO_TONE2 = "Modem said NO DIAL TONE:  no phone line on the modem; check the cable";
    const char* NO_ANSWER = "Modem said NO ANSWER:  the other side did not answer; try again later";
    const char* ERROR = "Modem said ERROR:  the command was refused; check the command and number";
    const char* ERROR_AUTO = "Modem said ERROR:  the command was refused; check the command";
    const char* NOTHING_RANG = "Modem said ERROR:  nothing rang, or the command was refused";
    const char* WHY = "Modem said ERROR:  no line here";
    struct Case {
        std::vector<const char*> parts;
        const char* dial;  // the box, TIMED_OUT or GAME
        const char* auto_answer;
        const char* manual_answer;
    };
    const Case cases[] = {
        {{"\r\nNO CARRIER\r\n"}, NO_CARRIER, TIMED_OUT, NO_CALL},
        {{"\r\nBUSY\r\n"}, BUSY, TIMED_OUT, BUSY},
        {{"\nNO DIALTONE\n"}, NO_TONE, TIMED_OUT, NO_TONE},
        {{"\rNO DIAL TONE\r"}, NO_TONE2, TIMED_OUT, NO_TONE2},
        {{"\r\n  NO ANSWER \r\n"}, NO_ANSWER, TIMED_OUT, NO_ANSWER},
        {{"\r\nERROR\r\n"}, ERROR, ERROR_AUTO, NOTHING_RANG},
        {{"\r\nERROR:  no line here \r\n"}, WHY, WHY, WHY},
        {{"\r\nERROR:\r\n"}, ERROR, ERROR_AUTO, NOTHING_RANG},  // no words after the colon
        {{"\r\nNO CARRIER: no line here\r\n"}, "Modem said NO CARRIER:  no line here", TIMED_OUT,
         "Modem said NO CARRIER:  no line here"},
        {{"\r\nERRORS\r\n"}, TIMED_OUT, TIMED_OUT, TIMED_OUT},
        {{"\r\nNO CAR", "RIER\r\n"}, NO_CARRIER, TIMED_OUT, NO_CALL},  // split over two reads
        {{"\r\nBUSY\r\nCONNECT 57600\r\n"}, BUSY, GAME, BUSY},  // first come, first served
        {{"\r\nCONNECT 57600\r\nBUSY\r\n"}, GAME, GAME, GAME},
        {{"\r\nRING\r\n\r\nCONNECT 57600"}, GAME, GAME, GAME},
        {{"\r\nNO CARRIER BUSY\r\n"}, TIMED_OUT, TIMED_OUT, TIMED_OUT},  // longer than any code
        {{"\r\nXBUSY\r\nBUSYX\r\nbusy\r\n"}, TIMED_OUT, TIMED_OUT, TIMED_OUT},
        {{"\r\n3\r\n7\r"}, TIMED_OUT, TIMED_OUT, TIMED_OUT},  // numeric codes are not read
        {{"BUSY\r\n"}, TIMED_OUT, TIMED_OUT, TIMED_OUT},  // the wait began inside this line
        {{"\r\nRING\r\n"}, TIMED_OUT, TIMED_OUT, TIMED_OUT},
    };
    struct Mode {
        std::initializer_list<int16_t> choice;
        const char* Case::*expected;
    };
    const Mode modes[] = {{CHOOSE_DIAL, &Case::dial},
                          {CHOOSE_AUTO_ANSWER, &Case::auto_answer},
                          {CHOOSE_MANUAL_ANSWER, &Case::manual_answer}};
    for (const Case& c : cases) {
        for (const Mode& m : modes) {
            const char* expected = c.*m.expected;
            SCOPED_TRACE(std::string(c.parts[0]) + " / " + std::to_string(&m - modes));
            restart();
            set(SETTING_MODEM_INIT, "ATE0 Q1");
            set(SETTING_MODEM_TIMEOUT, "10");
            exchange->dial_outcome = sim::ModemExchange::Event::NO_ANSWER;
            exchange->dial_delay_us = 600'000'000;
            keys(m.choice);
            keys({KEY_ENTER});  // the box, or "Press a key" after the game
            size_t next = 0;
            during_wait = [&] {
                if (next < c.parts.size() && sim::row_text(9).find("Waiting") != std::string::npos) {
                    sim::line_to_uart(1, (const uint8_t*)c.parts[next], strlen(c.parts[next]));
                    ++next;
                }
            };
            EXPECT_EQ(expected == GAME ? 1 : 0, session_start());
            EXPECT_EQ(expected == GAME ? 1u : 0u, games.size());
            if (expected != GAME) {
                EXPECT_EQ(expected, error_message(wait_screen(-1)));
            }
            EXPECT_EQ(1, modem->breaks);
            EXPECT_FALSE(modem->dtr());
            during_wait = nullptr;
        }
    }
}

uint64_t host_clock_us;
uint64_t host_clock() { return host_clock_us; }

// The terminal run's modem on the loopback network: while the launcher
// waits for a key with DTR low (on its form, say), a call is turned away at
// once, and the caller's connection ends without a word or a ring.
TEST_F(SessionTest, HostModemTurnsACallAwayWhileTheLauncherWaitsForAKey) {
    sim::TcpExchange tcp;
    std::string error;
    ASSERT_TRUE(tcp.listen_on(0, error)) << error;
    sim::HayesModem line_modem(tcp, 1);
    sim::attach_line_peer(1, &line_modem);
    host_clock_us = 1'000'000;
    sim::use_monotonic_clock(host_clock);

    int caller = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)tcp.listening_port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, connect(caller, (sockaddr*)&a, sizeof a));  // the system takes it before anyone asks
    bool turned_away = false;
    int slices = 0;
    sim::on_key_wait = [&] {
        // The terminal's key wait: slices of 50 ms with nothing typed.
        for (; slices < 100 && !turned_away; ++slices) {
            host_clock_us += 50'000;
            sim::let_time_pass();
            pollfd p{caller, POLLIN, 0};
            char byte;
            turned_away = poll(&p, 1, 0) > 0 && recv(caller, &byte, 1, 0) <= 0;
        }
        sim::key_push_code(KEY_ESC);
    };
    EXPECT_EQ(KEY_ESC, kbd_getkey());
    close(caller);
    EXPECT_TRUE(turned_away);
    EXPECT_LE(slices, 2);
    EXPECT_TRUE(line_modem.results.empty());
    sim::attach_line_peer(1, nullptr);
}

// The terminal run's modem without a port to listen on: both ways of
// answering are refused at once, in words that tell the player how to
// start the terminal so that it takes calls.
TEST_F(SessionTest, HostModemWithoutAListenPortSaysThisTerminalTakesNoCalls) {
    struct Case {
        std::initializer_list<int16_t> choice;
        const char* refused;  // the command the modem refuses
    };
    const Case cases[] = {{CHOOSE_AUTO_ANSWER, "ATS0=1"}, {CHOOSE_MANUAL_ANSWER, "ATA"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        restart();
        sim::TcpExchange tcp;
        sim::HayesModem line_modem(tcp, 1);
        sim::attach_line_peer(1, &line_modem);
        keys(c.choice);
        keys({KEY_ENTER});
        EXPECT_EQ(0, session_start());
        EXPECT_EQ("Modem said ERROR:  this terminal takes no calls: use --listen PORT", error_message(wait_screen(-1)));
        EXPECT_EQ((std::vector<std::string>{"ATS0=0 Q0 V1", c.refused}), line_modem.commands);
        EXPECT_FALSE(line_modem.dtr());
        sim::attach_line_peer(1, nullptr);
    }
}

// With auto-answer the modem's lines show on the status row while the wait
// goes on; the result line takes their place.
TEST_F(SessionTest, AutoAnswerShowsTheModemsLastLine) {
    keys(CHOOSE_AUTO_ANSWER);
    keys({KEY_ENTER});
    std::vector<std::string> shown;
    int polls = 0;
    during_wait = [&] {
        if (modem->s_register(0) != 1 || !games.empty()) return;
        ++polls;
        if (polls == 1) sim::line_to_uart(1, (const uint8_t*)"\r\nNO CARRIER\r\n", 14);
        if (polls == 20) exchange->incoming_call();
        std::string row = status(ScreenShot::take(), 10);
        if (shown.empty() || shown.back() != row) shown.push_back(row);
    };
    EXPECT_EQ(1, session_start());
    EXPECT_EQ(1u, games.size());
    EXPECT_EQ((std::vector<std::string>{"", "Modem said OK", "Modem said NO CARRIER", "Modem said RING", "Connection successful"}),
              shown);
}

TEST_F(SessionTest, MatchOnTheDeadlineTickIsATimeOut) {
    // Each pass of the wait reads the clock once, and each read moves it one
    // tick: the pass that starts at elapsed tick e takes one byte, and the
    // clock read after the loop says e + 1. With a time-out of 1 s (18
    // ticks), the last byte taken when the pass began at 16 connects; at 17
    // the match completes on the deadline tick. A time-out edited by hand in
    // the configuration file can be far longer than the pick list offers:
    // 2,000 s is 36,000 ticks, more than a signed 16-bit product holds.
    struct Case {
        uint32_t last_byte_at;  // elapsed tick at which the final T is in the ring
        int16_t result;
        const char* timeout = "1";
    };
    const Case cases[] = {{16, 1}, {17, 0}, {35998, 1, "2000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last_byte_at);
        restart();
        set(SETTING_MODEM_TIMEOUT, c.timeout);
        exchange->dial_outcome = sim::ModemExchange::Event::NO_ANSWER;
        exchange->dial_delay_us = 3'600'000'000;  // no answer within the longest time-out here
        keys(CHOOSE_DIAL);
        keys({KEY_ENTER, KEY_ENTER});
        bool started = false;
        uint32_t start = 0;
        auto receive = [](const char* bytes) {  // as the interrupt routine stores them
            for (; *bytes; ++bytes) {
                com_rings.rx_ring[rx_head] = (uint8_t)*bytes;
                rx_head = (uint16_t)((rx_head + 1) & COM_RING_MASK);
                ++rx_count;
            }
        };
        during_wait = [&] {
            if (!started && sim::row_text(9).find("Waiting for modem") != std::string::npos) {
                started = true;  // this poll is the read of the start tick
                start = sim::ticks();
                receive("CONNEC");
            } else if (started && sim::ticks() - start == c.last_byte_at) {
                receive("T");
                during_wait = nullptr;
            }
        };
        EXPECT_EQ(c.result, session_start());
        EXPECT_EQ(c.result ? 1u : 0u, games.size());
        if (!c.result) {
            EXPECT_EQ("Timed out waiting for modem to connect", error_message(wait_screen(-1)));
        }
    }
}

TEST_F(SessionTest, WaitsKeepTheirLengthAcrossMidnight) {
    sim::ticks_per_read = 0;
    sim::us_per_tick_read = 1000;
    sim::set_ticks(sim::TICKS_PER_DAY - 10);
    uint64_t before = sim::now_us();
    wait_seconds(2);
    uint64_t waited = sim::now_us() - before;
    EXPECT_GE(waited, 38 * sim::TICK_US);
    EXPECT_LE(waited, 39 * sim::TICK_US);
}

TEST_F(SessionTest, StatusLinesStayOnANarrowShortScreen) {
    machine.columns = 60;
    machine.rows = 10;
    restart();
    set(SETTING_MODEM_DIAL, "ATX4 M1 L2 &C1 &D2 S7=60 S11=50 DT");
    set(SETTING_PHONE_NUMBER, "0049 30 1234 5678 90 [A very long name]");
    keys(CHOOSE_DIAL);
    keys({KEY_ENTER});
    // A line of the modem in the wait has no row of its own here.
    bool sent = false;
    during_wait = [&] {
        if (!sent && sim::row_text(7).find("Waiting") != std::string::npos) {
            sim::line_to_uart(1, (const uint8_t*)"\r\nRING\r\n", 8);
            sent = true;
        }
    };
    EXPECT_EQ(1, session_start());
    EXPECT_TRUE(sent);
    ASSERT_EQ(1u, games.size());
    const ScreenShot& spawning = games[0].screen;
    // The status area (rows 2-7) scrolled; the first notice row kept its
    // colours (the last row is blanked as the screen goes back to DOS).
    EXPECT_EQ("Spawning Vector Siege...", status(spawning, 7));
    EXPECT_EQ("Modem said CONNECT 57600", status(spawning, 6));
    EXPECT_EQ("Connection successful", status(spawning, 5));
    EXPECT_EQ("Sending modem dial command \"ATX4 M1 L2 &C1 &D2 S7=60 S11=5",  // cut at the edge
              spawning.row(2).substr(2));
    for (int c = 0; c < 60; ++c) EXPECT_EQ(0x70, spawning.attr(c, 8));
    // sim::violations (checked at the end) records any write outside the screen.
}

}  // namespace
