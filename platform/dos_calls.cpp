// DOS service wrappers shared by both targets.
#include "platform/dos.h"
#include <string.h>
#include "platform/exec_return.h"

// Wraps INT 21h for the rest of the program: a wrapper fills a zeroed Regs, issues the interrupt
// through cpu_int or cpu_int_ptr, and reads its result from the registers. Calls that can fail go
// through succeeded(), which turns the carry flag into a failure value and leaves the DOS error
// code here; success does not clear it, so it means something only right after a failure.
// Environment lookup, program search and the memory chain walk build on these calls and read DOS's
// own memory through far peeks.
uint16_t dos_last_error;

namespace {

enum : uint16_t {
    ENVIRONMENT_MAX = 0x8000,  // DOS keeps an environment within 32 KB
};

// Bytes of a name with its NUL, as DOS reads it.
uint16_t name_size(const char* name) { return (uint16_t)(strlen(name) + 1); }

// Record the error of a failed call; true when the call succeeded.
bool succeeded(const Regs& r) {
    if (r.flags & CPU_FLAG_CARRY) {
        dos_last_error = r.ax;
        return false;
    }
    return true;
}

// For functions that take one file name; the caller sets AH and any other inputs first, and can
// still read results from `r` afterwards.
int16_t call_with_name(Regs& r, const char* name) {
    cpu_int_ptr(INT_DOS, r, NearBuffer{name, name_size(name), BUFFER_IN});
    return succeeded(r) ? 0 : -1;
}

}  // namespace

int16_t dos_open(const char* name, uint8_t mode) {
    Regs r{};
    r.ah = DOS_FN_OPEN;
    r.al = mode;
    return call_with_name(r, name) == 0 ? (int16_t)r.ax : -1;
}

int16_t dos_create(const char* name, uint16_t attributes) {
    Regs r{};
    r.ah = DOS_FN_CREATE;
    r.cx = attributes;
    return call_with_name(r, name) == 0 ? (int16_t)r.ax : -1;
}

// The result is 32 bits wide so that a full count of up to 65535 stays distinct from -1. Fewer
// bytes than asked is no error: 0 means end of file.
int32_t dos_read(int16_t handle, void* buffer, uint16_t count) {
    Regs r{};
    r.ah = DOS_FN_READ;
    r.bx = (uint16_t)handle;
    r.cx = count;
    cpu_int_ptr(INT_DOS, r, NearBuffer{buffer, count, BUFFER_OUT});
    return succeeded(r) ? (int32_t)r.ax : -1;
}

// A full disk shows as a count below the one asked for with carry clear, so callers must compare
// the result with `count`, not only test for -1.
int32_t dos_write(int16_t handle, const void* buffer, uint16_t count) {
    Regs r{};
    r.ah = DOS_FN_WRITE;
    r.bx = (uint16_t)handle;
    r.cx = count;
    cpu_int_ptr(INT_DOS, r, NearBuffer{buffer, count, BUFFER_IN});
    return succeeded(r) ? (int32_t)r.ax : -1;
}

int16_t dos_close(int16_t handle) {
    Regs r{};
    r.ah = DOS_FN_CLOSE;
    r.bx = (uint16_t)handle;
    cpu_int(INT_DOS, r);
    return succeeded(r) ? 0 : -1;
}

int16_t dos_commit(int16_t handle) {
    Regs r{};
    r.ah = DOS_FN_COMMIT;
    r.bx = (uint16_t)handle;
    cpu_int(INT_DOS, r);
    return succeeded(r) ? 0 : -1;
}

int16_t dos_delete(const char* name) {
    Regs r{};
    r.ah = DOS_FN_DELETE;
    return call_with_name(r, name);
}

int16_t dos_rename(const char* from, const char* to) {
    Regs r{};
    r.ah = DOS_FN_RENAME;
    cpu_int_ptr(INT_DOS, r, NearBuffer{from, name_size(from), BUFFER_IN},
                NearBuffer{to, name_size(to), BUFFER_IN});
    return succeeded(r) ? 0 : -1;
}

// The attributes come back in CX, not AX; a missing name gives -1, which is_file relies on.
int16_t dos_get_attributes(const char* name) {
    Regs r{};
    r.ah = DOS_FN_ATTRIBUTES;
    r.al = DOS_ATTRIBUTES_GET;
    return call_with_name(r, name) == 0 ? (int16_t)r.cx : -1;
}

// Returns the segment of the new block; 0 can stand for failure because DOS never hands out
// segment 0.
uint16_t dos_alloc(uint16_t paragraphs) {
    Regs r{};
    r.ah = DOS_FN_ALLOC;
    r.bx = paragraphs;
    cpu_int(INT_DOS, r);
    return succeeded(r) ? r.ax : 0;
}

int16_t dos_free(uint16_t segment) {
    Regs r{};
    r.ah = DOS_FN_FREE;
    r.es = segment;
    cpu_int(INT_DOS, r);
    return succeeded(r) ? 0 : -1;
}

uint16_t dos_largest_free() {
    // Tests carry directly instead of through succeeded(), so the expected refusal does not
    // overwrite dos_last_error.
    Regs r{};
    r.ah = DOS_FN_ALLOC;
    r.bx = 0xFFFF;  // always too much: DOS answers with the largest block in BX
    cpu_int(INT_DOS, r);
    if (!(r.flags & CPU_FLAG_CARRY)) {
        dos_free(r.ax);  // a machine with a full megabyte free: give it back
        return 0xFFFF;
    }
    return r.bx;
}

static uint16_t psp_segment() {
    Regs r{};
    r.ah = DOS_FN_GET_PSP;
    cpu_int(INT_DOS, r);
    return r.bx;
}

// `size` must be at least 1, as the NUL is written in every case; a longer tail is cut to size - 1
// characters.
uint16_t dos_command_tail(char* buffer, uint16_t size) {
    uint16_t psp = psp_segment();
    uint16_t length = far_peek8(psp, PSP_TAIL);
    if (length > size - 1) length = (uint16_t)(size - 1);
    far_read(psp, PSP_TAIL + 1, buffer, length);
    buffer[length] = '\0';
    return length;
}

// Builds the tail in its PSP form: "abc" becomes 3, 'a', 'b', 'c', CR. No NUL is added, and `out`
// needs up to DOS_TAIL_MAX + 2 bytes.
void dos_tail_bytes(uint8_t* out, const char* tail) {
    uint16_t length = (uint16_t)strlen(tail);
    if (length > DOS_TAIL_MAX) length = DOS_TAIL_MAX;
    out[0] = (uint8_t)length;
    memcpy(out + 1, tail, length);
    out[1 + length] = '\r';
}

// The environment block: "NAME=value" strings, each ending in a NUL, and one
// more NUL after the last.
int16_t dos_env_value(const char* name, char* buffer, uint16_t size) {
    if (size == 0) return 0;
    buffer[0] = '\0';
    uint16_t env = far_peek16(psp_segment(), PSP_ENVIRONMENT);
    if (env == 0) return 0;
    uint16_t name_length = (uint16_t)strlen(name);
    uint16_t off = 0;
    // An empty string marks the end of the block; the limit stops the scan if that mark is
    // missing.
    while (off < ENVIRONMENT_MAX && far_peek8(env, off) != 0) {
        uint16_t i = 0;
        while (i < name_length && far_peek8(env, (uint16_t)(off + i)) == (uint8_t)name[i]) ++i;
        // The '=' must follow at once: looking for PATH, the entry PATHEXT= matches four letters
        // but then has 'E', so it is passed over. Case counts.
        bool match = i == name_length && far_peek8(env, (uint16_t)(off + i)) == '=';
        if (match) {
            off = (uint16_t)(off + name_length + 1);
            uint16_t n = 0;
            // Keeps one byte for the NUL: with size 4, at most three characters are copied, and a
            // value cut this way still returns 1.
            for (uint8_t c; n + 1 < size && off < ENVIRONMENT_MAX && (c = far_peek8(env, off)) != 0; ++off) buffer[n++] = (char)c;
            buffer[n] = '\0';
            return 1;
        }
        while (off < ENVIRONMENT_MAX && far_peek8(env, off) != 0) ++off;
        ++off;
    }
    return 0;
}

namespace {

// A regular file (not a directory) of that name exists.
bool is_file(const char* name) {
    int16_t attributes = dos_get_attributes(name);
    return attributes >= 0 && !(attributes & DOS_ATTR_DIRECTORY);
}

}  // namespace

// Tries the name as given, then in each PATH directory in order; the first regular file wins and
// its full name is left in `path`. No extension is added.
int16_t dos_find_program(const char* name, char* path, uint16_t size) {
    uint16_t name_length = (uint16_t)strlen(name);
    if (name_length + 1 > size) return 0;
    memcpy(path, name, name_length + 1);
    if (is_file(path)) return 1;
    static char dirs[256];  // PATH as DOS holds it fits the 127-byte command line
    if (!dos_env_value("PATH", dirs, sizeof dirs)) return 0;
    for (const char* p = dirs; *p;) {
        const char* end = p;
        while (*end && *end != ';') ++end;
        uint16_t dir_length = (uint16_t)(end - p);
        bool slash = dir_length > 0 && (p[dir_length - 1] == '\\' || p[dir_length - 1] == '/');
        // For C:\DOS and GAME.EXE: 6 + 1 + 8 = 15 characters, so `path` needs 16 bytes with the
        // NUL. An empty entry, as between two semicolons, is skipped.
        uint16_t total = (uint16_t)(dir_length + (slash ? 0 : 1) + name_length);
        if (dir_length > 0 && total + 1 <= size) {  // a directory too long for the buffer is passed over
            memcpy(path, p, dir_length);
            uint16_t at = dir_length;
            if (!slash) path[at++] = '\\';
            memcpy(path + at, name, name_length + 1);
            if (is_file(path)) return 1;
        }
        // Steps over the semicolon, or stays on the final NUL so that the loop ends.
        p = *end ? end + 1 : end;
    }
    path[0] = '\0';
    return 0;
}

FarAddr dos_get_vector(uint8_t vector) {
    Regs r{};
    r.ah = DOS_FN_GET_VECTOR;
    r.al = vector;
    cpu_int(INT_DOS, r);
    return FarAddr{r.bx, r.es};
}

void dos_set_vector(uint8_t vector, FarAddr handler) {
    Regs r{};
    r.ah = DOS_FN_SET_VECTOR;
    r.al = vector;
    r.ds = handler.seg;
    r.dx = handler.off;
    cpu_int(INT_DOS, r);
}

// 0 when no character is waiting, FFh when one is; the character is not consumed.
uint8_t dos_stdin_ready() {
    Regs r{};
    r.ah = DOS_FN_STDIN_STATUS;
    cpu_int(INT_DOS, r);
    return r.al;
}

// Waits until a key comes. An extended key gives 0 first, and its scan code on the next call.
uint8_t dos_read_key_no_echo() {
    Regs r{};
    r.ah = DOS_FN_READ_KEY_NO_ECHO;
    cpu_int(INT_DOS, r);
    return r.al;
}

void dos_write_stdout(const char* bytes, uint16_t length) {
    // A DOS write of zero bytes cuts the file at its current position, which would matter when
    // output is redirected to a file.
    if (length > 0) dos_write(DOS_STDOUT, bytes, length);
}

// Finds the block that contains `address` by walking the chain upward from `first_block`, which
// must not be 0. Addresses are compared as linear 32-bit values, since different segment:offset
// pairs can name the same byte.
DosHolder dos_memory_holder_in(uint16_t first_block, uint16_t psp, FarAddr address) {
    uint32_t at = ((uint32_t)address.seg << 4) + address.off;
    if (at < (uint32_t)first_block << 4) return DOS_HELD_OUTSIDE;  // DOS itself
    // Each step goes up by at least a paragraph, so the walk ends; one that
    // does not, or a header without its signature, is a broken chain.
    for (uint16_t block = first_block;;) {
        uint8_t kind = far_peek8(block, 0);
        if (kind != MCB_MIDDLE && kind != MCB_LAST) return DOS_HELD_UNKNOWN;
        uint16_t size = far_peek16(block, MCB_SIZE);
        // The header takes one paragraph ahead of the `size` it describes: block 1000h with size
        // 20h ends at linear 10210h. An address in the header itself counts as part of the block.
        uint32_t end = ((uint32_t)block + 1 + size) << 4;
        // No lower bound is needed: earlier blocks have already been ruled out.
        if (at < end) {
            uint16_t owner = far_peek16(block, MCB_OWNER);
            if (owner == MCB_FREE) return DOS_HELD_FREE;
            return owner == psp ? DOS_HELD_BY_US : DOS_HELD_BY_OTHER;
        }
        if (kind == MCB_LAST) return DOS_HELD_OUTSIDE;  // above the chain
        uint16_t next = (uint16_t)(block + size + 1);
        // The sum is cut to 16 bits, so a size that runs past the top of memory shows up as a step
        // that does not go up.
        if (next <= block) return DOS_HELD_UNKNOWN;
        block = next;
    }
}

// The same question for the running program, with the chain's start and the current PSP asked from
// DOS on each call.
DosHolder dos_memory_holder(FarAddr address) {
    uint16_t block = exec_first_memory_block();
    if (!block) return DOS_HELD_UNKNOWN;
    Regs r{};
    r.ah = DOS_FN_GET_PSP;
    cpu_int(INT_DOS, r);
    return dos_memory_holder_in(block, r.bx, address);
}
