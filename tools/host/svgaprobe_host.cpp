// Start-up code of the host svgaprobe: a simulated PC with a VBE adapter and
// a PIT, the program's standard output copied to ours, its key pauses read
// from our standard input (one key, no echo, on a terminal), and at every
// pause in a graphics mode a picture of the visible and the virtual screen.
//
// The tool's own options choose the adapter and where pictures go; the
// program itself, as on DOS, takes none.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>
#include <string>
#include "platform/host/font_file.h"
#include "platform/host/picture.h"
#include "platform/host/pit.h"
#include "platform/host/sim.h"
#include "platform/host/vbe_adapter.h"

// With the linker's --wrap=main, the start-up code's call to main reaches __wrap_main below, and
// this name stands for the probe's own main.
extern "C" int __real_main();

namespace {

constexpr uint32_t FAST_COUNTS_PER_LATCH = 200;

const char USAGE[] =
    "usage: svgaprobe [options]\n"
    "  --adapter NAME   vbe2 (default: VBE 2.0, 2 MB), vbe12 (VBE 1.2, 1 MB),\n"
    "                   vbe3 (VBE 3.0, 4 MB), small (VBE 1.2, 320 KB), none (no VBE)\n"
    "  --memory KB      display memory (a multiple of 64)\n"
    "  --adapter-dump FILE  the adapter (and font) a DOS machine's dump describes\n"
    "  --pictures DIR   write the pictures there (default: the current directory)\n"
    "  --no-pictures    write no pictures\n"
    "  --font FILE      8x16 font: PSF console font or 4096-byte dump\n"
    "  --fast           do not wait in real time\n"
    "  --help           this text\n";

// Filled by parse from left to right. An empty `pictures` means that none are written. --font and
// --adapter-dump each clear the other's font, so the later of the two decides.
struct Options {
    vbe_sim::Adapter adapter = vbe_sim::default_adapter();
    std::string pictures = ".";
    std::string font = font_file::DEFAULT_CONSOLE_FONT;
    std::vector<uint8_t> dump_font;  // from --adapter-dump, unless --font follows
    bool fast = false;
};

// Starts again from the default adapter, so a --memory given before --adapter is lost; given after
// it, it overrides the adapter's size. total_memory counts 64 KB units: 16 is 1 MB, 5 is 320 KB.
bool choose_adapter(const std::string& name, vbe_sim::Adapter& a) {
    a = vbe_sim::default_adapter();
    if (name == "vbe2") return true;
    if (name == "vbe12") {
        a.version = 0x0102;
        a.total_memory = 16;
    } else if (name == "vbe3") {
        a.version = 0x0300;
        a.total_memory = 64;
    } else if (name == "small") {  // mode 101h fits, the scroll tests do not
        a.version = 0x0102;
        a.total_memory = 5;
    } else if (name == "none") {
        a.present = false;
    } else {
        return false;
    }
    // The mode list depends on the memory size, so it is rebuilt whenever that changes.
    a.modes = vbe_sim::standard_modes(a.total_memory);
    return true;
}

// False makes the caller print the usage text and end with status 2. An option that lacks its
// value matches no branch and ends in the last else, as does --help among other arguments.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--adapter" && has_value) {
            if (!choose_adapter(argv[++i], o.adapter)) return false;
        } else if (arg == "--memory" && has_value) {
            long kb = strtol(argv[++i], nullptr, 10);
            // Text that is not a number gives 0 and is refused here, as is 100, no multiple of 64.
            // The upper limit keeps the cast below exact; 1024 becomes 16 units.
            if (kb < 64 || kb % 64 || kb / 64 > 0xFFFF) return false;
            o.adapter.total_memory = (uint16_t)(kb / 64);
            o.adapter.modes = vbe_sim::standard_modes(o.adapter.total_memory);
        } else if (arg == "--adapter-dump" && has_value) {
            std::string error;
            if (!vbe_sim::load_dump(argv[++i], o.adapter, o.dump_font, error)) {
                fprintf(stderr, "svgaprobe: %s\n", error.c_str());
                return false;
            }
            o.font.clear();
        } else if (arg == "--pictures" && has_value) {
            o.pictures = argv[++i];
        } else if (arg == "--no-pictures") {
            o.pictures.clear();
        } else if (arg == "--font" && has_value) {
            o.font = argv[++i];
            o.dump_font.clear();
        } else if (arg == "--fast") {
            o.fast = true;
        } else {
            return false;
        }
    }
    return true;
}

// Stays at or below the size of sim::stdout_text, so each call of pass_output writes only what was
// added since the last.
size_t printed;  // how much of the program's output we have passed on

void pass_output() {
    if (sim::stdout_text.size() > printed) {
        fwrite(sim::stdout_text.data() + printed, 1, sim::stdout_text.size() - printed, stdout);
        printed = sim::stdout_text.size();
    }
    // A prompt may end without a newline; unflushed, it could stay in the buffer while read_key
    // waits.
    fflush(stdout);
}

int pause_number;

void write_pictures(const std::string& dir) {
    // Counted before the early return, so file names carry the number of the pause itself: if the
    // first pause is in text mode and the second in graphics, the first file is
    // svgaprobe-2-screen.png.
    ++pause_number;
    if (dir.empty() || !vbe_sim::state().graphics) return;
    auto palette = vbe_sim::default_palette();
    struct Kind {
        const char* name;
        std::vector<uint8_t> (*take)(int&, int&);
    };
    for (Kind k : {Kind{"screen", vbe_sim::visible_screen}, Kind{"virtual", vbe_sim::virtual_screen}}) {
        int w, h;
        std::vector<uint8_t> pixels = k.take(w, h);
        std::string path = dir + "/svgaprobe-" + std::to_string(pause_number) + "-" + k.name + ".png";
        std::string error;
        // A picture that cannot be written is only reported; the run goes on.
        if (picture::write_png(path, w, h, pixels, palette, error))
            fprintf(stderr, "[picture %s: %dx%d]\n", path.c_str(), w, h);
        else
            fprintf(stderr, "svgaprobe: %s\n", error.c_str());
    }
}

// One key from our standard input: unbuffered and without echo on a terminal.
bool read_key(uint8_t& key) {
    termios saved;
    // `saved` is valid only when `tty` is true. Input from a pipe or file is read with no terminal
    // settings touched.
    bool tty = isatty(0) && tcgetattr(0, &saved) == 0;
    if (tty) {
        termios raw = saved;
        raw.c_lflag &= ~(ICANON | ECHO);
        // With VMIN 1 and VTIME 0, read blocks until one byte is there, without waiting for Enter.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(0, TCSANOW, &raw);
    }
    ssize_t n = read(0, &key, 1);
    // Restored before the result is looked at, so a failed read also leaves the terminal as it
    // was.
    if (tty) tcsetattr(0, TCSANOW, &saved);
    // The terminal delivers Enter as a line feed, while a PC keyboard gives a carriage return.
    if (n == 1 && key == '\n') key = '\r';
    return n == 1;
}

}  // namespace

extern "C" int __wrap_main(int argc, char** argv) {
    Options options;
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(USAGE, stdout);
        return 0;
    }
    if (!parse(argc, argv, options)) {
        fputs(USAGE, stderr);
        return 2;
    }
    sim::reset();
    vbe_sim::install(options.adapter);
    pit_sim::install(options.fast ? FAST_COUNTS_PER_LATCH : 0);
    std::vector<uint8_t> glyphs = options.dump_font;
    std::string error;
    // A font from the dump goes before the font file. Failing to load the file does not end the
    // run: boxes take the place of letters.
    if (glyphs.empty() && !font_file::load(options.font, glyphs, error)) {
        fprintf(stderr, "svgaprobe: %s; drawing boxes for letters\n", error.c_str());
        glyphs = font_file::box_font();
    }
    vbe_sim::set_font(glyphs.data(), glyphs.size());

    std::string pictures = options.pictures;
    // Runs at each key wait. The output goes first so that the user sees the prompt before
    // read_key blocks. At the end of input no key is pushed, and the wait ends in the OutOfKeys
    // handler below.
    sim::on_key_wait = [pictures] {
        pass_output();
        write_pictures(pictures);
        uint8_t key;
        if (read_key(key)) sim::key_push(key);
    };
    int status;
    try {
        status = __real_main();
    } catch (const sim::ProgramExit& e) {
        status = e.status;
    } catch (const sim::OutOfKeys&) {
        pass_output();
        fprintf(stderr, "svgaprobe: standard input ended at a pause\n");
        return 1;
    }
    // Passes on what was printed after the last pause, which no key wait has sent out.
    pass_output();
    return status;
}
