/*
 * Builds text from a printf-style format and its arguments within a fixed buffer, and sends text
 * to standard output with its line ends translated. str_vformat parses the format, and the text it
 * makes passes through a Sink, which drops what does not fit but goes on counting. stdout_printf
 * formats into a buffer of its own and hands the result to stdout_write, which adds the CRs.
 * Nothing is kept between calls.
 */
#include "platform/fmt.h"
#include "platform/dos.h"

namespace {

struct Sink {
    char* out;
    uint16_t size;
    uint16_t length;

    void put(char c) {
        // One byte is held back for the NUL: with size 8, indexes 0 to 6 take text and later bytes
        // are only counted.
        if (length + 1 < size) out[length] = c;
        if (length < 0xFFFF) ++length;
    }
};

void put_padding(Sink& sink, char pad, int count) {
    for (; count > 0; --count) sink.put(pad);
}

// One converted field: the digits or text, padded to `width`.
void put_field(Sink& sink, const char* text, int length, const char* sign, int width, bool left,
               bool zero) {
    int sign_length = sign ? 1 : 0;
    int padding = width - length - sign_length;
    if (!left && !zero) put_padding(sink, ' ', padding);
    if (sign) sink.put(*sign);
    // The sign goes out ahead of the zeros: -42 under %05d has two digits, a sign and two of
    // padding, giving -0042. If '-' is given too, it wins and the padding is spaces on the right.
    if (!left && zero) put_padding(sink, '0', padding);
    for (int i = 0; i < length; ++i) sink.put(text[i]);
    if (left) put_padding(sink, ' ', padding);
}

int to_digits(char* digits, unsigned long value, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    // Digits come out lowest first; testing after the first pass gives the value 0 its single
    // digit.
    do {
        digits[n++] = set[value % base];
        value /= base;
    } while (value != 0);
    // reverse in place
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        char t = digits[i];
        digits[i] = digits[j];
        digits[j] = t;
    }
    return n;
}

}  // namespace

int16_t str_vformat(char* buffer, uint16_t size, const char* format, va_list args) {
    Sink sink{buffer, size, 0};
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            sink.put(*p);
            continue;
        }
        ++p;
        bool left = false, zero = false;
        for (;; ++p) {
            if (*p == '-') left = true;
            else if (*p == '0') zero = true;
            else break;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        bool is_long = false;
        for (;; ++p) {
            if (*p == 'l') is_long = true;
            else if (*p != 'h') break;
        }
        char digits[24];
        switch (*p) {
        case 'd':
        case 'i': {
            long v = is_long ? va_arg(args, long) : va_arg(args, int);
            // Negated as unsigned, because the lowest long has no positive counterpart in its own
            // type.
            unsigned long magnitude = v < 0 ? 0UL - (unsigned long)v : (unsigned long)v;
            int n = to_digits(digits, magnitude, 10, false);
            put_field(sink, digits, n, v < 0 ? "-" : nullptr, width, left, zero);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            unsigned long v = is_long ? va_arg(args, unsigned long) : va_arg(args, unsigned);
            int n = to_digits(digits, v, *p == 'u' ? 10 : 16, *p == 'X');
            put_field(sink, digits, n, nullptr, width, left, zero);
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            if (!s) s = "(null)";
            int n = 0;
            while (s[n]) ++n;
            put_field(sink, s, n, nullptr, width, left, false);
            break;
        }
        case 'c': {
            char c = (char)va_arg(args, int);
            put_field(sink, &c, 1, nullptr, width, left, false);
            break;
        }
        case '%':
            sink.put('%');
            break;
        case '\0':
            // The loop's own ++p then lands on the terminator again instead of stepping past it.
            --p;  // a lone '%' at the end: stop at the terminator
            break;
        default:
            sink.put('%');
            sink.put(*p);
            break;
        }
    }
    // After a cut, sink.length lies beyond the buffer, so the NUL goes into the last byte; with
    // size 0 nothing is written at all.
    if (size > 0) buffer[sink.length < size ? sink.length : size - 1] = '\0';
    return (int16_t)(sink.length < 0x7FFF ? sink.length : 0x7FFF);
}

int16_t str_format(char* buffer, uint16_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int16_t n = str_vformat(buffer, size, format, args);
    va_end(args);
    return n;
}

void stdout_write(const char* text, uint16_t length) {
    // Translated in pieces: at most two bytes out per byte in.
    char piece[128];
    uint16_t n = 0;
    for (uint16_t i = 0; i < length; ++i) {
        if (text[i] == '\n') piece[n++] = '\r';
        piece[n++] = text[i];
        // One input byte can add two, so the piece is sent at 127 or 128 bytes; at 126 a CR LF
        // still fits.
        if (n >= sizeof piece - 1) {
            dos_write_stdout(piece, n);
            n = 0;
        }
    }
    dos_write_stdout(piece, n);
}

void stdout_puts(const char* text) { stdout_write(text, (uint16_t)text_length(text)); }

void stdout_printf(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int16_t n = str_vformat(line, sizeof line, format, args);
    va_end(args);
    // str_vformat returns the uncut length, which may exceed what line holds: 300 becomes 255
    // here.
    if (n > (int16_t)sizeof line - 1) n = sizeof line - 1;
    stdout_write(line, (uint16_t)n);
}
