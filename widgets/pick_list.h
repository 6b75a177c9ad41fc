// The pick lists of the time-out, COM channel, speed, handshaking and mission rows.
#pragma once
#include <stdint.h>

void pick_timeout(const char* label, char* value, int16_t width);
void pick_channel(const char* label, char* value, int16_t width);
void pick_speed(const char* label, char* value, int16_t width);
void pick_handshake(const char* label, char* value, int16_t width);
void pick_mission(const char* label, char* value, int16_t width);
