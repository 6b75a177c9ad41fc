// Key scripts on the simulated PC (see script_host.h).
#include "tools/script/script_host.h"
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include "platform/bda.h"
#include "platform/host/sim.h"

namespace {

enum : uint16_t {
    BDA_PAGE_START = 0x4E,
    BDA_CURSOR_TYPE = 0x60,
    VIDEO_MODE_MONO = 7,
};

constexpr useconds_t HOST_CLOCK_WAIT_SLICE_US = 20000;  // a key wait on the host's clock looks at the time this often

// The number has at least three digits, so 7 gives CAP007.SCR and 1000 gives CAP1000.SCR.
std::string capture_name(const std::string& dir, uint16_t sequence) {
    char name[32];
    snprintf(name, sizeof name, "CAP%03u.SCR", (unsigned)sequence);
    return dir + "/" + name;
}

}  // namespace

bool script_load(const std::string& path, std::vector<ScriptKey>& keys, std::string& message) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = "cannot open " + path;
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The parser cannot grow the array, so it gets the largest one its 16-bit capacity can
    // describe; the array is cut to the real count afterwards.
    keys.assign(0xFFFF, ScriptKey{});
    ScriptError error{};
    int32_t count = keyscript_parse(text.data(), (uint32_t)text.size(), keys.data(), 0xFFFF, &error);
    if (count < 0) {
        message = path + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": " +
                  error.message;
        keys.clear();
        return false;
    }
    keys.resize((size_t)count);
    return true;
}

// Read the BIOS data area and text memory as the feeder's resident code does.
std::vector<uint8_t> capture_screen(uint8_t kind, uint16_t sequence, uint16_t keys_typed) {
    // Zeroing the header keeps the reserved fields at 0, which a comparison byte for byte needs.
    CaptureHeader h{};
    memcpy(h.magic, "SCRN", 4);
    h.kind = kind;
    h.columns = bda_byte(BDA_COLUMNS);
    // The stored value is one less than the row count: 24 gives 25. A stored 0, or 255 which wraps
    // to 0, is taken as 25 rows.
    uint8_t rows = (uint8_t)(bda_byte(BDA_ROWS_MINUS_1) + 1);
    h.rows = rows > 1 ? rows : 25;
    h.page = bda_byte(BDA_ACTIVE_PAGE);
    // Each page has two bytes, column then row, so page 1 is read at offsets 2 and 3.
    h.cursor_column = bda_byte((uint16_t)(BDA_CURSOR_POS + 2 * h.page));
    h.cursor_row = bda_byte((uint16_t)(BDA_CURSOR_POS + 2 * h.page + 1));
    h.cursor_shape = bda_word(BDA_CURSOR_TYPE);
    h.video_mode = bda_byte(BDA_VIDEO_MODE);
    h.sequence = sequence;
    h.keys_typed = keys_typed;

    // An 80x25 screen takes 4000 bytes. A larger one is cut at 16364, while the header still gives
    // its full columns and rows.
    uint32_t length = (uint32_t)h.columns * h.rows * 2;
    if (length > CAPTURE_MAX_BYTES - CAPTURE_HEADER_SIZE) length = CAPTURE_MAX_BYTES - CAPTURE_HEADER_SIZE;
    std::vector<uint8_t> bytes(CAPTURE_HEADER_SIZE + length);
    memcpy(bytes.data(), &h, sizeof h);
    uint16_t seg = h.video_mode == VIDEO_MODE_MONO ? SEG_TEXT_MONO : SEG_TEXT_COLOUR;
    uint16_t start = bda_word(BDA_PAGE_START);
    for (uint32_t i = 0; i < length; ++i) bytes[CAPTURE_HEADER_SIZE + i] = far_peek8(seg, (uint16_t)(start + i));
    return bytes;
}

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    return (bool)out;
}

// The two hooks share `next`, the index of the first key not yet typed, and the tick of the last
// typing. The program runs inside this call and drives both hooks through its own key waits and
// polls.
ScriptOutcome script_run(const std::vector<ScriptKey>& keys, const std::string& out_dir,
                         const std::function<int()>& program) {
    ScriptOutcome outcome;
    size_t next = 0;
    uint32_t last_key_tick = sim::ticks();

    // Only the first failure is kept, and the run goes on after it.
    auto save = [&](uint8_t kind, const std::string& path) {
        if (!write_bytes(path, capture_screen(kind, outcome.captures, (uint16_t)next)) && outcome.error.empty())
            outcome.error = "cannot write " + path;
    };
    // A key must be left when this is called, as the first push is made without a test. An AHEAD
    // key that finds the ring full stays at `next` and loses its tie to the key before it.
    auto type_next = [&] {
        // Keys marked ahead go into the ring behind it at once, as long as it has room.
        do sim::key_push(keys[next++].bios_key);
        while (next < keys.size() && (keys[next].flags & SCRIPT_KEY_AHEAD) && sim::keys_waiting() < SCRIPT_RING_KEYS);
        last_key_tick = sim::ticks();
        outcome.keys_typed = (uint16_t)next;
    };

    sim::on_key_wait = [&] {
        bool stall = next >= keys.size();
        // The capture comes before any typing and before the count moves on, so it shows the
        // screen the program waited with, and its name and header carry the same number.
        save(stall ? CAPTURE_STALL : CAPTURE_KEY_WAIT, capture_name(out_dir, outcome.captures));
        ++outcome.captures;
        if (stall) {
            outcome.stalled = true;
            return;  // the wait throws OutOfKeys
        }
        const ScriptKey& k = keys[next];
        // With the last key at tick 100 and a wait of 18, the simulated clock is set to 118; if 18
        // ticks have already passed, the key is typed at once.
        if ((k.flags & SCRIPT_KEY_TIMED) && sim::ticks() - last_key_tick < k.wait_ticks) {
            if (!sim::on_host_clock()) {
                sim::set_ticks(last_key_tick + k.wait_ticks);  // the program sleeps until the key comes
            } else {
                // On the host's clock the wait takes its time, and the
                // devices act meanwhile (a modem turns a call away).
                while (sim::ticks() - last_key_tick < k.wait_ticks) {
                    usleep(HOST_CLOCK_WAIT_SLICE_US);
                    sim::let_time_pass();
                }
            }
        }
        type_next();
    };
    // Plain keys are left to the key wait. A timed key is also held back while earlier keys are
    // still queued.
    sim::on_poll = [&] {
        if (next >= keys.size() || sim::keys_waiting() > 0) return;
        const ScriptKey& k = keys[next];
        if ((k.flags & SCRIPT_KEY_TIMED) && sim::ticks() - last_key_tick >= k.wait_ticks) type_next();
    };

    try {
        outcome.status = program();
        outcome.ended = true;
    } catch (const sim::ProgramExit& e) {
        outcome.status = e.status;
        outcome.ended = true;
    } catch (const sim::OutOfKeys&) {
        outcome.ended = false;
    }
    // The hooks refer to locals of this function, so they must be gone before it returns.
    sim::on_key_wait = nullptr;
    sim::on_poll = nullptr;
    // The count is not raised here: after three key waits the final capture has sequence 3.
    save(CAPTURE_END, out_dir + "/FINAL.SCR");
    return outcome;
}

int script_report(const ScriptOutcome& outcome, size_t keys_in_script) {
    if (outcome.ended) printf("status %d\n", outcome.status);
    else printf("status none\n");
    printf("keys %u of %zu\n", (unsigned)outcome.keys_typed, keys_in_script);
    printf("captures %u lost 0\n", (unsigned)outcome.captures);
    if (outcome.stalled) printf("stall: the program waited for a key after the last one\n");
    for (auto& v : sim::violations) printf("simulated PC: %s\n", v.c_str());
    if (!outcome.error.empty()) printf("error: %s\n", outcome.error.c_str());
    // A stall is not tested by itself; it leads to 3 when it kept the program from ending.
    return outcome.ended && outcome.error.empty() && sim::violations.empty() ? 0 : 3;
}
