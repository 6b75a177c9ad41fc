// vsmodem's start and end: start-up, the welcome screen and the exit image.
// The title rows and the help file's name, which the directory screen shares,
// are in widgets/frame.h.
#pragma once
#include <stdint.h>
#include "widgets/frame.h"

enum : uint8_t { EXIT_STATUS = 1 };  // the launcher ends with status 1 on every path

int16_t app_init();       // 1 when the launcher is ready, 0 when the screen is not usable
void app_shutdown();      // save the configuration, remove the guards, paint the exit image
int16_t welcome_screen(); // 1 to go on, 0 to leave
// Take the screen back after the game: scr_init on the screen the game
// left, or, when that is not a text screen the launcher can use (a graphics
// mode, fewer than 60 columns or 10 rows), on the text mode the launcher
// started in. Either way DOS gets that start mode back at exit.
void app_take_screen();

enum : int16_t {
    EXIT_IMAGE_ROWS = 24,
    EXIT_IMAGE_COLUMNS = 80,
    // The image row that tells where the settings are kept, or that they
    // could not be saved.
    EXIT_IMAGE_SAVE_ROW = 6,
};
// The screen cleared in the DOS colours, then the exit image on the left 80
// columns of rows 1 to 24 (image row r on screen row r + 1); its save row
// says whether the settings were `saved`.
void exit_image_paint(bool saved);
