// Formatted text, a subset of printf that both targets share, and the one
// path to standard output that both programs print through.
//
// Conversions: %d %i %u %x %X %s %c %%, with the flags '-' and '0', a field
// width, and the length modifiers 'l' (long) and 'h' (ignored). The output is
// always NUL-terminated and never runs past `size` bytes.
#pragma once
#include <stdarg.h>
#include <stdint.h>

// Length of a text, as the 16-bit count the screens compute with; usable in
// constant expressions.
constexpr int16_t text_length(const char* text) {
    int16_t n = 0;
    while (text[n]) ++n;
    return n;
}

int16_t str_vformat(char* buffer, uint16_t size, const char* format, va_list args);
int16_t str_format(char* buffer, uint16_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Standard output in text mode: every LF goes out as CR LF, as a DOS text
// stream writes it, so a redirected report is a DOS text file and a console
// that hands LF to the BIOS teletype starts the next line at column 0. A CR
// already before an LF is not looked at (CR LF goes out as CR CR LF). The
// host build writes the same bytes to its simulated standard output.
void stdout_write(const char* text, uint16_t length);
void stdout_puts(const char* text);
// Formats into a 256-byte buffer (longer results are cut there) and writes
// the result through stdout_write.
void stdout_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
