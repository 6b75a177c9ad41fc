// The exit image, built at compile time from a few boxes and texts and
// stored as the 3840 bytes of a screen.
#include "launcher/app.h"
#include "console/glyphs.h"
#include "console/palette.h"
#include "platform/fmt.h"

namespace {

// app_shutdown splits each of these attribute bytes into its low and high four bits for
// scr_set_color.
constexpr uint8_t ATTR_PLAIN = look_attribute(LOOK_DOS);
constexpr uint8_t ATTR_BOX = look_attribute(LOOK_WORK);
constexpr uint8_t ATTR_FRAME = look_attribute(LOOK_EXIT_FRAME);
constexpr uint8_t ATTR_NAME = look_attribute(LOOK_EXIT_NAME);
constexpr uint8_t ATTR_HEADING = look_attribute(LOOK_EXIT_HEADING);
constexpr uint8_t ATTR_KEY = look_attribute(LOOK_EXIT_KEY);

// The edges are inclusive: columns 6 to 73 leave six free on each side of the 80.
constexpr int BOX_LEFT = 6, BOX_RIGHT = 73, BOX_TOP = 1, BOX_BOTTOM = 9;
constexpr int CENTRED = -1;

struct Text {
    int row;
    int column;  // CENTRED: centred on the 80 columns
    uint8_t attribute;
    const char* text;
};

// Row 6 has no entry here, because make_exit_image puts its save text there.
constexpr Text TEXTS[] = {
    {3, CENTRED, ATTR_NAME, "V E C T O R   S I E G E"},
    {4, CENTRED, ATTR_BOX, "two-player games over the modem"},
    {7, CENTRED, ATTR_BOX, "Thank you for flying with VSMODEM. See you in the arena!"},
    {12, 8, ATTR_HEADING, "Quick reference"},
    {14, 8, ATTR_KEY, "VSMODEM"},
    {14, 22, ATTR_PLAIN, "starts a two-player game of Vector Siege over a modem"},
    {15, 8, ATTR_KEY, "VSIEGE"},
    {15, 22, ATTR_PLAIN, "plays Vector Siege on this computer"},
    {16, 8, ATTR_KEY, "VSMODEM.CFG"},
    {16, 22, ATTR_PLAIN, "the modem settings and the telephone directory"},
    {20, CENTRED, ATTR_PLAIN, "Copyright (C) 1995 Siegeworks Interactive. All rights reserved."},
};

// Cells run row by row, two bytes each: row 6, column 9 is at bytes 978 and 979. An index outside
// the array stops the build, since the images are constant expressions.
constexpr void put(ExitImage& image, int row, int column, uint8_t ch, uint8_t attribute) {
    image.cells[(row * EXIT_IMAGE_COLUMNS + column) * 2] = ch;
    image.cells[(row * EXIT_IMAGE_COLUMNS + column) * 2 + 1] = attribute;
}

// What the image says on its save row, after a save and after a failed one.
constexpr Text SAVED = {EXIT_IMAGE_SAVE_ROW, CENTRED, ATTR_BOX,
                        "Your settings and telephone directory are kept in VSMODEM.CFG."};
constexpr Text NOT_SAVED = {EXIT_IMAGE_SAVE_ROW, CENTRED, ATTR_BOX,
                            "The settings of this run could not be saved in VSMODEM.CFG."};

// A centred text starts at 40 minus half its length, rounded down: the 23 characters of the name
// start at column 29. Text past column 79 is cut off.
constexpr void put_text(ExitImage& image, const Text& t) {
    int length = text_length(t.text);
    int column = t.column == CENTRED ? EXIT_IMAGE_COLUMNS / 2 - length / 2 : t.column;
    for (int i = 0; i < length && column + i < EXIT_IMAGE_COLUMNS; ++i)
        put(image, t.row, column + i, (uint8_t)t.text[i], t.attribute);
}

// Paints in layers, each replacing both character and attribute: blank screen, box, fixed texts,
// then the save text.
constexpr ExitImage make_exit_image(const Text& save_text) {
    ExitImage image{};
    for (int r = 0; r < EXIT_IMAGE_ROWS; ++r)
        for (int c = 0; c < EXIT_IMAGE_COLUMNS; ++c) put(image, r, c, ' ', ATTR_PLAIN);
    for (int r = BOX_TOP; r <= BOX_BOTTOM; ++r)
        for (int c = BOX_LEFT; c <= BOX_RIGHT; ++c) {
            uint8_t ch = ' ';
            bool top = r == BOX_TOP, bottom = r == BOX_BOTTOM, left = c == BOX_LEFT, right = c == BOX_RIGHT;
            // Later tests override earlier ones, so the corners must come after the sides.
            // Whatever is still a blank is the inside and gets the box attribute.
            if (top || bottom) ch = CP437_DOUBLE_HORIZONTAL;
            if (left || right) ch = CP437_DOUBLE_VERTICAL;
            if (top && left) ch = CP437_DOUBLE_TOP_LEFT;
            if (top && right) ch = CP437_DOUBLE_TOP_RIGHT;
            if (bottom && left) ch = CP437_DOUBLE_BOTTOM_LEFT;
            if (bottom && right) ch = CP437_DOUBLE_BOTTOM_RIGHT;
            put(image, r, c, ch, ch == ' ' ? ATTR_BOX : ATTR_FRAME);
        }
    for (const Text& t : TEXTS) put_text(image, t);
    put_text(image, save_text);
    return image;
}

// Copies 160 bytes from offset 960. Taking the row from a finished image brings the box's sides
// along with the text.
constexpr ExitImageRow save_row_of(const ExitImage& image) {
    ExitImageRow row{};
    for (int i = 0; i < EXIT_IMAGE_COLUMNS * 2; ++i) row.cells[i] = image.cells[EXIT_IMAGE_SAVE_ROW * EXIT_IMAGE_COLUMNS * 2 + i];
    return row;
}

}  // namespace

// The extern declarations in launcher/app.h give these two external linkage; a constexpr object
// would otherwise be local to this source file.
constexpr ExitImage exit_image = make_exit_image(SAVED);
// Of the second image only this row is stored; app_shutdown paints it in place of row 6 when
// cfg_save does not return 1.
constexpr ExitImageRow exit_row_not_saved = save_row_of(make_exit_image(NOT_SAVED));
