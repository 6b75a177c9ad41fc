// The direct link on the simulated PC against far ends that are not another
// launcher: nothing there, a modem, a loop-back plug, a terminal typing. None
// may start the game; each ends at the time-out box (or ESC) with the line
// let go. Two launchers meeting are tried end to end (tests/dos/test_direct.py).
#include <string.h>
#include <memory>
#include "console/keyboard.h"
#include "launcher/app.h"
#include "launcher/session.h"
#include "platform/host/hayes_modem.h"
#include "platform/host/uart.h"
#include "settings/settings.h"
#include "tests/support/sim_test.h"
#include "tests/vsmodem/serial_fixture.h"

namespace {

const std::initializer_list<int16_t> CHOOSE_DIRECT = {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER};

struct DriverStart : SerialTest {
    using SerialTest::driver_program_start;
};

// A far end that sends `text` once a second of the timeline once the
// launcher has sent a byte (the line is programmed), and with
// `echo` sends every byte back as it comes (a modem in command mode, a
// loop-back plug).
struct FarEnd : RecordingPeer {
    std::string text;
    bool echo = false;
    uint64_t next_us = 0;
    void from_uart(uint8_t byte) override {
        RecordingPeer::from_uart(byte);
        if (echo) send(std::vector<uint8_t>{byte});
    }
    void advance(uint64_t now_us) override {
        if (text.empty() || now_us < next_us || sent.empty()) return;
        send(text);
        next_us = now_us + 1'000'000;
    }
};

class DirectLinkTest : public SimTest {
public:
    int games = 0;

    void SetUp() override {
        SimTest::SetUp();
        write_file("vsiege.com", "stand-in");
        restart();
    }
    // A fresh machine, its driver and launcher started, a 5 s time-out.
    void restart() {
        boot();
        DriverStart::driver_program_start();
        sim::ticks_per_read = 1;
        ASSERT_EQ(1, app_init());
        copy_text(setting_value(SETTING_MODEM_TIMEOUT), "5", setting_capacity(SETTING_MODEM_TIMEOUT));
        sim::on_exec = [this](const std::string&, const std::string&) { return ++games, 0; };
    }
    void TearDown() override {
        sim::attach_line_peer(1, nullptr);
        SimTest::TearDown();
    }
    std::string box_message() {
        const ScreenShot& s = screens.back();
        std::string t = s.row(s.rows / 2);
        size_t a = t.find_first_not_of(' ', 4), b = t.find_last_not_of(' ', 75);
        return t.substr(a, b - a + 1);
    }
};

TEST_F(DirectLinkTest, NoLauncherAtTheFarEndStartsNoGame) {
    struct Case {
        const char* what;
        const char* text;
        bool echo;
        uint8_t lines;
        const char* message;
        uint8_t raises_irq = 4;  // the UART's IRQ; the form says 4
    };
    const Case cases[] = {
        {"nothing on the line", "", false, 0,
         "Timed out waiting for the other computer:  nothing came over the cable"},
        {"a loop-back plug", "", true, sim::LINE_CTS | sim::LINE_DSR,
         "Timed out waiting for the other computer:  echoed back: is it a modem?"},
        {"a terminal typing", "is anybody there?\r\n", false, sim::LINE_CTS | sim::LINE_DSR,
         "Timed out waiting for the other computer:  not a VSMODEM direct link"},
        {"a terminal echoing and typing", "hello\r\n", true, sim::LINE_CTS | sim::LINE_DSR,
         "Timed out waiting for the other computer:  echoed back: is it a modem?"},
        {"a loop-back plug on a UART that raises IRQ 5", "", true, sim::LINE_CTS | sim::LINE_DSR,
         "No interrupt came from the serial port:  no IRQ 4 from port 3F8h", 5},
    };
    for (const Case& c : cases) {
        restart();
        sim::uart_place(1, 0x3F8, c.raises_irq);
        FarEnd far;
        far.text = c.text;
        far.echo = c.echo;
        far.lines = c.lines;
        sim::attach_line_peer(1, &far);
        keys(CHOOSE_DIRECT);
        keys({KEY_ENTER});  // the box
        EXPECT_EQ(0, session_start()) << c.what;
        EXPECT_EQ(0, games) << c.what;
        EXPECT_EQ(c.message, box_message()) << c.what;
        // Frames went out, none of them a modem command; the line was let go.
        EXPECT_GE(std::count(far.sent.begin(), far.sent.end(), 0x16), 3) << c.what;
        ASSERT_FALSE(far.controls.empty()) << c.what;
        EXPECT_FALSE(far.controls.back().dtr) << c.what;
        EXPECT_EQ(0, sim::uart_registers(1).mcr) << c.what;
        sim::attach_line_peer(1, nullptr);
    }
}

TEST_F(DirectLinkTest, AHayesModemOnTheLineRunsNoCommandAndStartsNoGame) {
    sim::ScriptedExchange exchange;
    sim::HayesModem modem(exchange, 1);
    sim::attach_line_peer(1, &modem);
    keys(CHOOSE_DIRECT);
    keys({KEY_ENTER});
    EXPECT_EQ(0, session_start());
    EXPECT_EQ(0, games);
    EXPECT_TRUE(modem.commands.empty());
    EXPECT_TRUE(exchange.dialled.empty());
    EXPECT_EQ("Timed out waiting for the other computer:  echoed back: is it a modem?",
              box_message());
    EXPECT_FALSE(modem.dtr());
}

TEST_F(DirectLinkTest, EscWhileWaitingAbortsAndLetsTheLineGo) {
    FarEnd far;
    sim::attach_line_peer(1, &far);
    keys(CHOOSE_DIRECT);
    sim::on_poll = [&] {
        if (!far.sent.empty() && sim::keys_waiting() == 0 && far.controls.back().dtr) {
            sim::key_push_code(KEY_ESC);
            sim::on_poll = nullptr;
        }
    };
    EXPECT_EQ(0, session_start());
    EXPECT_EQ(0, games);
    EXPECT_EQ("Press ESC to abort connection", sim::row_text(6).substr(2, 29));
    EXPECT_EQ("Waiting for the other computer...", sim::row_text(7).substr(2, 33));
    EXPECT_EQ("Connection aborted by user", sim::row_text(8).substr(2, 26));
    EXPECT_FALSE(far.controls.back().dtr);
}

}  // namespace
