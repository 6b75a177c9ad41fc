// A simulated PC with a VBE adapter and a stepped PIT for the svgaprobe
// tests: every key pause is answered with Enter and counted, with the
// adapter's state at that moment; the program's exit is caught.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "platform/host/pit.h"
#include "platform/host/vbe_adapter.h"
#include "tests/support/sim_test.h"

// Clock steps per latch: a 2 ms wait (2,386 counts) takes 24 latches.
constexpr uint32_t TEST_PIT_STEP = 100;
constexpr uint32_t COUNTS_2MS = 2386;

struct Pause {
    bool graphics;
    uint16_t vbe_mode;
    std::string output;  // standard output so far
};

class ProbeTest : public SimTest {
protected:
    vbe_sim::Adapter adapter = vbe_sim::default_adapter();
    std::vector<uint8_t> font = std::vector<uint8_t>(256 * 16, 0);
    std::vector<Pause> pauses;
    std::function<void()> at_pause;  // runs at each pause, before the key

    // A fresh machine with `adapter` and `font` installed.
    void start() {
        boot();
        vbe_sim::install(adapter);
        vbe_sim::set_font(font.data(), font.size());
        pit_sim::install(TEST_PIT_STEP);
        pauses.clear();
        sim::on_key_wait = [this] {
            pauses.push_back(Pause{vbe_sim::state().graphics, vbe_sim::state().vbe_mode, out()});
            if (at_pause) at_pause();
            sim::key_push(0x1C0D);
        };
    }

    // Run `body` on the machine; the exit status when it ended through DOS,
    // -1 when it returned.
    int run(const std::function<void()>& body) {
        try {
            body();
        } catch (const sim::ProgramExit& e) {
            return e.status;
        }
        return -1;
    }

    // Standard output so far, read back as a DOS text file is read: CR LF
    // gives LF. Every LF the program wrote must have gone out after a CR.
    static std::string out() {
        const std::string& bytes = sim::stdout_text;
        std::string text;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
            if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
                ADD_FAILURE() << "a line end without CR at byte " << i;
            text += bytes[i];
        }
        return text;
    }

    // The 256-colour mode 101h alone, with a given granularity and memory.
    void only_mode_101h(uint16_t total_memory, uint16_t granularity_kb = 64) {
        adapter.total_memory = total_memory;
        adapter.modes = {vbe_sim::graphics_mode(0x101, 640, 480, 8, 4, granularity_kb)};
    }

    // Calls of one VBE function, in order.
    static std::vector<vbe_sim::Call> calls_of(uint8_t function) {
        std::vector<vbe_sim::Call> v;
        for (auto& c : vbe_sim::calls())
            if ((c.ax & 0xFF) == function) v.push_back(c);
        return v;
    }

    static uint8_t pixel(int x, int y, uint32_t bytes_per_line = 640) {
        return vbe_sim::memory()[(size_t)y * bytes_per_line + x];
    }
};
