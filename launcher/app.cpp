#include "launcher/app.h"
#include "console/keyboard.h"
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
    scr_set_color(COLOUR_WHITE, COLOUR_BLUE);
    scr_clear();
    guards_install();
    return 1;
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
    scr_set_color(COLOUR_BLACK, COLOUR_LIGHT_GREY);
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
    scr_set_color(COLOUR_LIGHT_GREY, COLOUR_BLACK);
    scr_clear();
    for (int16_t i = 0; i < EXIT_IMAGE_ROWS; ++i) {
        // The image says the settings are kept only when they were.
        const uint8_t* row = !saved && i == EXIT_IMAGE_SAVE_ROW ? exit_row_not_saved.cells
                                                                : &exit_image.cells[i * EXIT_IMAGE_COLUMNS * 2];
        for (int16_t j = 0; j < EXIT_IMAGE_COLUMNS; ++j) {
            const uint8_t* cell = &row[j * 2];
            scr_set_color(cell[1] & 0x0F, cell[1] >> 4);
            scr_putc(j, i + 1, cell[0]);
        }
    }
    scr_restore();
}
