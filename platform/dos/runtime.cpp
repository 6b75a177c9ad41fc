// The minimal C run-time of the DOS programs: memory and string functions,
// the 64-bit division helpers gcc calls, and the hooks its C++ start-up code
// expects. libgcc cannot be linked (it is 32-bit protected-mode code).
#include <stdint.h>
#include <string.h>

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) {
    uint8_t* d = (uint8_t*)dst;
    const uint8_t* s = (const uint8_t*)src;
    asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
    uint8_t* d = (uint8_t*)dst;
    const uint8_t* s = (const uint8_t*)src;
    if (d <= s || d >= s + n) return memcpy(dst, src, n);
    while (n-- > 0) d[n] = s[n];
    return dst;
}

void* memset(void* dst, int value, size_t n) {
    uint8_t* d = (uint8_t*)dst;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
    const uint8_t* x = (const uint8_t*)a;
    const uint8_t* y = (const uint8_t*)b;
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

int strcmp(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return (uint8_t)*a - (uint8_t)*b;
}

int strncmp(const char* a, const char* b, size_t n) {
    for (; n > 0; --n, ++a, ++b) {
        if (*a != *b) return (uint8_t)*a - (uint8_t)*b;
        if (!*a) break;
    }
    return 0;
}

char* strcpy(char* dst, const char* src) {
    char* d = dst;
    while ((*d++ = *src++) != '\0') {
    }
    return dst;
}

char* strchr(const char* s, int c) {
    for (;; ++s) {
        if (*s == (char)c) return (char*)s;
        if (!*s) return nullptr;
    }
}

// 64-bit unsigned division by shift and subtract; `remainder` may be null.
static uint64_t divide_u64(uint64_t n, uint64_t d, uint64_t* remainder) {
    uint64_t q = 0, r = 0;
    if (d == 0) {
        if (remainder) *remainder = 0;
        return ~0ULL;  // no trap in real mode: an all-ones quotient
    }
    for (int i = 63; i >= 0; --i) {
        r = (r << 1) | ((n >> i) & 1);
        if (r >= d) {
            r -= d;
            q |= 1ULL << i;
        }
    }
    if (remainder) *remainder = r;
    return q;
}

uint64_t __udivdi3(uint64_t n, uint64_t d) { return divide_u64(n, d, nullptr); }

uint64_t __umoddi3(uint64_t n, uint64_t d) {
    uint64_t r;
    divide_u64(n, d, &r);
    return r;
}

int64_t __divdi3(int64_t n, int64_t d) {
    bool negative = (n < 0) != (d < 0);
    uint64_t q = divide_u64(n < 0 ? 0 - (uint64_t)n : (uint64_t)n,
                            d < 0 ? 0 - (uint64_t)d : (uint64_t)d, nullptr);
    return negative ? -(int64_t)q : (int64_t)q;
}

int64_t __moddi3(int64_t n, int64_t d) {
    uint64_t r;
    divide_u64(n < 0 ? 0 - (uint64_t)n : (uint64_t)n, d < 0 ? 0 - (uint64_t)d : (uint64_t)d, &r);
    return n < 0 ? -(int64_t)r : (int64_t)r;
}

// Static destructors never run: the program ends through INT 21h AH=4Ch.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void* __dso_handle;
void __cxa_pure_virtual() {}

}  // extern "C"
