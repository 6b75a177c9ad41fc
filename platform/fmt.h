// Formatted text, a subset of printf that both targets share.
//
// Conversions: %d %i %u %x %X %s %c %%, with the flags '-' and '0', a field
// width, and the length modifiers 'l' (long) and 'h' (ignored). The output is
// always NUL-terminated and never runs past `size` bytes.
#pragma once
#include <stdarg.h>
#include <stdint.h>

int16_t str_vformat(char* buffer, uint16_t size, const char* format, va_list args);
int16_t str_format(char* buffer, uint16_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Formats into a 256-byte buffer and writes the result to standard output.
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
