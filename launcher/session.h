// A session: the modem dialogue and the hand-off of the line to the game.
#pragma once
#include <stdint.h>

// 1 when a game ran and the line was hung up afterwards, else 0.
int16_t session_start();
