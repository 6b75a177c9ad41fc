#include "launcher/app.h"
#include "console/keyboard.h"
#include "console/palette.h"
#include "console/screen.h"
#include "platform/dos.h"
#include "platform/fmt.h"
#include "settings/config.h"
#include "settings/settings.h"

namespace {

enum : int16_t {
    WELCOME_WIDTH = 65,
    WELCOME_HEIGHT = 13,
    WELCOME_SHORT_HEIGHT = 10,  // the box without its blank lines but the one above the prompts
    WELCOME_TEXT_INDENT = 3,
};

// The welcome texts: row below the box's top in the full box and in the
// short one, and whether the text is centred on the screen or starts
// WELCOME_TEXT_INDENT columns into the box.
struct WelcomeLine {
    int16_t row;
    int16_t short_row;
    bool centred;
    const char* text;
};
constexpr WelcomeLine WELCOME_LINES[] = {
    {0, 0, true, "- Welcome to VSMODEM -"},
    {2, 1, false, "VSMODEM is used to start a two-player game of Vector Siege"},
    {3, 2, false, "over a modem."},
    {5, 3, false, "Did you remember to set up Vector Siege first?"},
    {7, 4, false, "Before running VSMODEM, you should go to the Vector Siege"},
    {8, 5, false, "configuration screen and set the callsign in the GAMING"},
    {9, 6, false, "menu."},
    {11, 8, true, "Press ENTER to continue with VSMODEM"},
    {12, 9, true, "Press ESC to exit"},
};
// The BIOS modes of the standard graphics screens; the others up to 13h are
// text modes, and the launcher does not know what the numbers above mean.
constexpr uint8_t FIRST_GRAPHICS_MODE = 0x04, LAST_GRAPHICS_MODE = 0x13, MONOCHROME_TEXT_MODE = 0x07;
constexpr uint16_t DEFAULT_TEXT_MODE = 0x03;  // 80 x 25 colour text

// The screen as DOS had it when the launcher started (scr_init's saved mode,
// size, page, cursor shape and border), for the way back from a game that left another.
uint16_t start_mode, start_columns, start_rows, start_page, start_cursor, start_border;

bool graphics_mode(uint16_t mode) {
    return mode >= FIRST_GRAPHICS_MODE && mode <= LAST_GRAPHICS_MODE && mode != MONOCHROME_TEXT_MODE;
}

static_assert(WELCOME_LINES[8].row == WELCOME_HEIGHT - 1 && WELCOME_LINES[8].short_row == WELCOME_SHORT_HEIGHT - 1,
              "the prompts end each box");

}  // namespace

int16_t app_init() {
    settings_defaults();
    cfg_load();
    if (!scr_init(1, SCR_NO_MODE, SCR_NO_FONT)) {
        stdout_puts("\nFailed initializing video display.\n\n");
        return 0;
    }
    start_mode = screen.saved_mode;
    start_columns = screen.saved_columns;
    start_rows = screen.saved_rows;
    start_page = screen.saved_page;
    start_cursor = screen.saved_cursor;
    start_border = screen.saved_border;
    scr_set_look(LOOK_WORK);
    scr_clear();
    guards_install();
    return 1;
}

void app_take_screen() {
    // The start screen set afresh, whatever the game left in the adapter;
    // 80 x 25 stands in for a start mode the BIOS called graphics, or one
    // that fails now.
    scr_text_mode((int16_t)(graphics_mode(start_mode) ? DEFAULT_TEXT_MODE : start_mode), (int16_t)start_rows);
    if (!scr_init(1, SCR_NO_MODE, SCR_NO_FONT)) scr_init(1, DEFAULT_TEXT_MODE, SCR_NO_FONT);
    // Whichever screen the game left, scr_restore gives DOS its own back;
    // meanwhile the launcher's cursor and border are as they were from the
    // start (scr_init has shown page 0).
    screen.saved_mode = start_mode;
    screen.saved_columns = start_columns;
    screen.saved_rows = start_rows;
    screen.saved_page = start_page;
    screen.saved_cursor = start_cursor;
    screen.saved_border = start_border;
    scr_set_cursor_shape(start_cursor);
    scr_set_border(start_border);
}

int16_t welcome_screen() {
    // A screen shorter than the box gets the short box, so that the prompts,
    // which say what to do, are always on it. On a screen narrower than the
    // box, the box keeps its place around the centre and the console leaves
    // out the columns that do not fit: the texts (58 columns at most) stay
    // whole from 60 columns on.
    bool short_box = scr_height() < WELCOME_HEIGHT;
    int16_t height = short_box ? WELCOME_SHORT_HEIGHT : WELCOME_HEIGHT;
    int16_t x = scr_width() / 2 - WELCOME_WIDTH / 2;
    int16_t y = scr_height() / 2 - height / 2;

    draw_title();
    scr_set_look(LOOK_BAR);
    scr_fill(x, y, WELCOME_WIDTH, height);
    for (const WelcomeLine& line : WELCOME_LINES) {
        int16_t row = y + (short_box ? line.short_row : line.row);
        if (line.centred) scr_center(row, line.text);
        else scr_puts(x + WELCOME_TEXT_INDENT, row, line.text);
    }
    for (;;) {
        KeyCode key = kbd_getkey();
        if (key == KEY_ESC) return 0;
        if (key == KEY_ENTER || key == KEY_SPACE) return 1;
    }
}

void app_shutdown() {
    bool saved = cfg_save() == 1;
    guards_remove();
    exit_image_paint(saved);
    scr_restore();
}
