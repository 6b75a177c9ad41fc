// The terminal front end over wide-character curses: the simulated text
// screen drawn cell by cell (glyph, colour pair, cursor), typed keys queued
// as BIOS keystrokes, the bell, and the last screen printed into the shell
// when the program ends.
#include "platform/host/term/terminal.h"
#include <curses.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include "platform/pc_keys.h"
#include <wchar.h>
#include <string>
#include <vector>
#include "platform/host/sim.h"
#include "platform/host/term/capability.h"
#include "platform/host/term/term_map.h"

namespace {

constexpr int ESC_DELAY_MS = 25;      // how long a lone ESC waits for the rest of a key sequence
constexpr long POLL_REDRAW_MS = 30;   // redraw at most this often while the program polls
constexpr int KEY_WAIT_SLICE_MS = 50; // while the program waits for a key, the machine's time goes on this often

SCREEN* curses_screen;
bool started;
bool utf8;               // the locale can show the glyphs; else ASCII stand-ins
term::Palette palette;
int cursor_shown = -1;   // the last curs_set value, -1 before the first
long last_poll_ms;
std::vector<uint8_t> last_drawn;  // text memory, geometry and cursor at the last draw

long now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Everything a draw depends on, to skip redraws of an unchanged screen.
std::vector<uint8_t> screen_state() {
    int cols = sim::columns(), rows = sim::rows();
    const uint8_t* cells = sim::at(sim::text_segment(), 0);
    std::vector<uint8_t> s(cells, cells + (size_t)cols * rows * 2);
    s.push_back((uint8_t)cols);
    s.push_back((uint8_t)rows);
    s.push_back((uint8_t)sim::cursor_column());
    s.push_back((uint8_t)sim::cursor_row());
    return s;
}

wchar_t glyph(uint8_t ch) {
    char32_t u = term::CP437_UNICODE[ch];
    return utf8 ? (wchar_t)u : (wchar_t)term::ascii_stand_in(u);
}

attr_t style_attrs(const term::CellStyle& s) {
    return (s.bold ? A_BOLD : A_NORMAL) | (s.reverse ? A_REVERSE : A_NORMAL);
}

void set_up_colours() {
    palette = term::Palette::MONO;
    if (!has_colors() || start_color() == ERR) return;
    // Pair 0 stands for light grey on black, as the PC screen starts.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    palette = term::choose_palette(true, COLORS, COLOR_PAIRS);
    for (int attr = 0; attr < 256; ++attr) {
        term::CellStyle s = term::cell_style((uint8_t)attr, palette);
        if (s.pair != 0) init_pair(s.pair, s.fg, s.bg);
    }
}

// The line shown at the bottom of a terminal too small for the whole screen:
// the longest wording that fits.
std::string small_terminal_notice(int lines, int cols, int sim_cols, int sim_rows) {
    char sizes[64];
    snprintf(sizes, sizeof sizes, "%dx%d", cols, lines);
    char need[32];
    snprintf(need, sizeof need, "%dx%d", sim_cols, sim_rows);
    const std::string wordings[] = {
        std::string("Terminal is ") + sizes + ", the PC screen is " + need +
            ": the rest is cut off. Enlarge the window.",
        std::string("Terminal ") + sizes + ", PC screen " + need + ": the rest is cut off",
        std::string("Terminal ") + sizes + " < " + need + ": screen cut off",
        std::string("Too small: ") + sizes + " < " + need,
        std::string("Need ") + need,
    };
    for (const std::string& w : wordings)
        if ((int)w.size() <= cols) return w;
    return wordings[4].substr(0, (size_t)cols);
}

void draw() {
    int lines, cols;
    getmaxyx(stdscr, lines, cols);
    int sim_cols = sim::columns(), sim_rows = sim::rows();
    bool cut = lines < sim_rows || cols < sim_cols;
    int show_rows = sim_rows < lines ? sim_rows : lines;
    int show_cols = sim_cols < cols ? sim_cols : cols;
    if (cut) show_rows = sim_rows < lines - 1 ? sim_rows : lines - 1;  // the notice takes a row

    erase();
    for (int r = 0; r < show_rows; ++r) {
        for (int c = 0; c < show_cols; ++c) {
            term::CellStyle s = term::cell_style(sim::cell_attr(c, r), palette);
            wchar_t text[2] = {glyph(sim::cell_char(c, r)), 0};
            cchar_t cell;
            setcchar(&cell, text, style_attrs(s), s.pair, nullptr);
            mvadd_wch(r, c, &cell);
        }
    }
    if (cut && lines > 0) {
        std::string notice = small_terminal_notice(lines, cols, sim_cols, sim_rows);
        notice.resize((size_t)cols, ' ');  // a full reverse-video row stands out
        attron(A_REVERSE);
        mvaddnstr(lines - 1, 0, notice.c_str(), cols);
        attroff(A_REVERSE);
    }

    // The hardware cursor only where the program shows it and we show that cell.
    int cc = sim::cursor_column(), cr = sim::cursor_row();
    bool show_cursor = sim::cursor_visible() && cc < show_cols && cr < show_rows;
    int want = show_cursor ? 1 : 0;
    if (want != cursor_shown) {
        curs_set(want);
        cursor_shown = want;
    }
    if (show_cursor) move(cr, cc);
    else move(lines > 0 ? lines - 1 : 0, 0);
    refresh();
    last_drawn = screen_state();
}

// After ESC and `first` ([ or O): reads the rest of a control sequence that
// came with them and that no key table names; true when one was read (and
// is dropped), false when nothing followed at once (Alt+[ or Alt+O).
bool skip_unknown_sequence(char32_t first) {
    constexpr int MOST = 16;
    char32_t seq[MOST] = {first};
    int n = 1;
    for (;;) {
        int length = term::escape_sequence_length(seq, n);
        if (length != 0) return length > 0 || n > 1;
        if (n == MOST) return true;
        wint_t more;
        if (get_wch(&more) != OK) return n > 1;
        seq[n++] = (char32_t)more;
    }
}

uint16_t key_of(int rc, wint_t ch) {
    if (rc == KEY_CODE_YES) return term::bios_key_for_curses((int)ch);
    return term::bios_key_for_char((char32_t)ch);
}

// Read one terminal event, waiting at most wait_ms for it, and queue the
// keystroke it gives. Returns -1 when there was nothing to read, 1 when a
// key was queued, 0 for anything else (a resize, which redraws, or a key a
// PC keyboard does not have).
int read_event(int wait_ms) {
    timeout(wait_ms);
    wint_t ch;
    int rc = get_wch(&ch);
    if (rc == ERR) return -1;
    if (rc == KEY_CODE_YES && ch == KEY_RESIZE) {
        draw();
        return 0;
    }
    if (rc == OK && ch == 27) {
        // ESC then a character at once is what terminals send for Alt+key.
        timeout(0);
        wint_t next;
        int rc2 = get_wch(&next);
        if (rc2 == OK && (next == '[' || next == 'O') && skip_unknown_sequence((char32_t)next)) return 0;
        uint16_t alt = rc2 == OK ? term::bios_key_for_alt((char32_t)next) : 0;
        if (alt) {
            sim::key_push(alt);
            return 1;
        }
        sim::key_push(BIOS_KEY_ESC);
        if (rc2 == OK) unget_wch(next);
        else if (rc2 == KEY_CODE_YES) ungetch((int)next);
        return 1;
    }
    uint16_t key = key_of(rc, ch);
    if (!key) return 0;
    sim::key_push(key);
    return 1;
}

void key_wait() {
    draw();
    for (;;) {
        int got = read_event(KEY_WAIT_SLICE_MS);
        if (got == 1) return;
        if (got < 0) sim::let_time_pass();
    }
}

void poll() {
    long now = now_ms();
    if (now - last_poll_ms < POLL_REDRAW_MS) return;
    last_poll_ms = now;
    while (read_event(0) >= 0) {
    }
    if (screen_state() != last_drawn) draw();
}

// ---- The exit image -------------------------------------------------------------

void print_style(const term::CellStyle& s) {
    put_capability("sgr0");
    if (s.bold) put_capability("bold");
    if (s.reverse) put_capability("rev");
    if (palette != term::Palette::MONO) {
        put_capability("setaf", s.fg);
        put_capability("setab", s.bg);
    }
}

void print_cell(uint8_t ch) {
    char bytes[MB_LEN_MAX];
    mbstate_t state{};
    size_t n = wcrtomb(bytes, glyph(ch), &state);
    if (n == (size_t)-1) {
        bytes[0] = '?';
        n = 1;
    }
    fwrite(bytes, 1, n, stdout);
}

// Print the rows above the cursor in their colours and the cells of the
// cursor's row before it, so the shell's prompt comes where DOS's would.
void print_exit_image(int terminal_cols) {
    int cols = sim::columns(), rows = sim::rows();
    bool cursor = sim::cursor_visible();
    int full_rows = cursor ? sim::cursor_row() : rows;
    int width = cols < terminal_cols ? cols : terminal_cols;
    for (int r = 0; r <= full_rows && r < rows; ++r) {
        int end = r < full_rows ? width : (sim::cursor_column() < width ? sim::cursor_column() : width);
        int last_attr = -1;
        for (int c = 0; c < end; ++c) {
            uint8_t a = sim::cell_attr(c, r);
            if (a != last_attr) print_style(term::cell_style(a, palette));
            last_attr = a;
            print_cell(sim::cell_char(c, r));
        }
        if (last_attr >= 0) put_capability("sgr0");
        if (r < full_rows) putchar('\n');
    }
    fflush(stdout);
}

}  // namespace

// The curses library keeps some start-up memory for good, and loses some when
// it fails to set up a terminal; the leak checker of debug builds is told so.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libtinfo.so\nleak:libncursesw.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

bool terminal_start() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        fprintf(stderr,
                "vsmodem: this build shows the PC screen in a terminal; "
                "standard input and output must be a terminal\n");
        return false;
    }
    setlocale(LC_ALL, "");
    utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    curses_screen = newterm(nullptr, stdout, stdin);
    if (curses_screen == nullptr) {
        const char* type = getenv("TERM");
        fprintf(stderr, "vsmodem: cannot use the terminal (TERM=%s)\n", type ? type : "unset");
        return false;
    }
    set_term(curses_screen);
    raw();  // Ctrl+C, Ctrl+S and the like are keys of the PC, not signals
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(ESC_DELAY_MS);
    // Sequences the terminal may send though its description does not name
    // them (tmux's leaves out the keypad's Enter, ESC O M; a TERM of another
    // terminal misses Home, End and the function keys). What the description
    // names as a key of the PC keeps its meaning; a name of its own that no
    // PC key stands for (the Linux console's kcbt2 for ESC [ Z) gives way.
    for (int k = 0; k < term::ALTERNATIVE_KEY_SEQUENCE_COUNT; ++k) {
        const term::KeySequence& seq = term::ALTERNATIVE_KEY_SEQUENCES[k];
        int named = key_defined(seq.bytes);
        if (named == 0 || (named > 0 && term::bios_key_for_curses(named) == 0)) define_key(seq.bytes, seq.key);
    }
    set_up_colours();
    cursor_shown = -1;
    last_poll_ms = 0;
    last_drawn.clear();

    sim::on_key_wait = key_wait;
    sim::on_poll = poll;
    sim::on_bell = [] { beep(); };
    started = true;
    return true;
}

void terminal_refresh() {
    if (started) draw();
}

void terminal_stop() {
    if (!started) return;
    started = false;
    sim::on_key_wait = nullptr;
    sim::on_poll = nullptr;
    sim::on_bell = nullptr;
    int terminal_cols = COLS;
    endwin();
    print_exit_image(terminal_cols);
    delscreen(curses_screen);
    curses_screen = nullptr;
}
