// The simulated PC's DOS services (INT 21h): files in the host's current
// directory (or held in memory), memory blocks, vectors, the console, exec
// and exit.
//
// DOS semantics are kept where the programs can see them: names are matched
// without regard to case, a read-only file cannot be opened for writing,
// created over or deleted (the host's permission bits stand in for the
// read-only attribute, which also holds when the tests run as root), a
// rename onto an existing name fails, and a full disk makes a write fall
// short without an error (or, like a write-behind cache, reports it whole).
// A power-off can be set to come after any DOS call.
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include "platform/dos.h"
#include "platform/host/sim_internal.h"

namespace sim {

long disk_space = -1;
bool disk_full_unreported;
long power_off_after_dos_calls;
bool files_in_memory;
std::map<std::string, MemoryFile> memory_files;
bool critical_errors;
int critical_error_prompts;
std::function<int(const std::string&, const std::string&)> on_exec;
bool exec_image_lost;

namespace {

// DOS error codes.
enum : uint16_t {
    ERR_BAD_FUNCTION = 1,
    ERR_FILE_NOT_FOUND = 2,
    ERR_PATH_NOT_FOUND = 3,
    ERR_TOO_MANY_OPEN = 4,
    ERR_ACCESS_DENIED = 5,
    ERR_BAD_HANDLE = 6,
    ERR_NO_MEMORY = 8,
    ERR_BAD_BLOCK = 9,
    ERR_FAIL_ON_INT24 = 0x53,
};

constexpr int FIRST_FILE_HANDLE = 5;
constexpr int MAX_HANDLES = 20;
constexpr uint16_t SEG_PSP = 0x1100;
constexpr uint16_t SEG_ENVIRONMENT = 0x1110;  // just after the PSP, below the arena
constexpr uint16_t ENVIRONMENT_SIZE = 0x0F00;
constexpr uint16_t PSP_ENVIRONMENT = 0x2C;

struct OpenFile {
    int fd = -1;
};
OpenFile handles[MAX_HANDLES];

struct Block {
    uint16_t paragraphs;
};
std::map<uint16_t, Block> blocks;  // by segment

bool break_pending;
uint16_t child_status;

void fail(Regs& r, uint16_t error) {
    r.flags |= CPU_FLAG_CARRY;
    r.ax = error;
}

void ok(Regs& r) { r.flags &= ~CPU_FLAG_CARRY; }

std::string c_string(uint16_t seg, uint16_t off) {
    std::string s;
    for (uint16_t o = off; memory[linear(seg, o)] != 0 && s.size() < 256; ++o)
        s += (char)memory[linear(seg, o)];
    return s;
}

// A DOS path to a host path: drive letters dropped, backslashes to slashes,
// and the last component matched against the directory without regard to case.
std::string host_path(const std::string& dos_name) {
    std::string p = dos_name;
    if (p.size() >= 2 && p[1] == ':') p = p.substr(2);
    for (char& c : p)
        if (c == '\\') c = '/';
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : p.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    struct stat st;
    if (lstat(p.c_str(), &st) == 0) return p;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, base.c_str()) == 0) {
                std::string found = (slash == std::string::npos ? "" : dir + "/") + e->d_name;
                closedir(d);
                return found;
            }
        }
        closedir(d);
    }
    return p;
}

bool read_only(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

// A critical error on the disk: DOS asks INT 24h what to do. True when the
// function is to fail (the handler said "fail", or DOS asked the user itself).
bool critical_error() {
    if (!critical_errors) return false;
    IntFrame frame{};
    frame.ah = 0x00;  // a read error on a disk device
    frame.al = 2;     // drive C
    frame.edi = 0x0002;  // drive not ready
    if (!invoke_vector(INT_DOS_CRITICAL, frame)) {
        ++critical_error_prompts;  // "Abort, Retry, Fail?" would be on the screen
        return true;
    }
    if (frame.al == 2) throw ProgramExit{2, "aborted after a critical error"};
    return true;  // fail (3); ignore (0) and retry (1) are taken as fail here
}

int free_handle() {
    for (int h = FIRST_FILE_HANDLE; h < MAX_HANDLES; ++h)
        if (handles[h].fd < 0) return h;
    return -1;
}

bool valid_file_handle(uint16_t h) { return h >= FIRST_FILE_HANDLE && h < MAX_HANDLES && handles[h].fd >= 0; }

// How many bytes of a write of `count` reach the disk.
long disk_room(long count) { return disk_space >= 0 && count > disk_space ? disk_space : count; }

// The count DOS reports for a write of `count` of which `kept` reached the disk.
uint16_t write_reported(uint16_t count, long kept) {
    if (disk_space >= 0) disk_space -= kept;
    return disk_full_unreported ? count : (uint16_t)kept;
}

void write_console(const uint8_t* bytes, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        stdout_text += (char)bytes[i];
        teletype(bytes[i]);
    }
}

void check_ctrl_c() {
    uint16_t key;
    bool typed_ctrl_c = key_peek(key) && (key & 0xFF) == 3;
    if (!break_pending && !typed_ctrl_c) return;
    if (typed_ctrl_c) key_wait();  // DOS takes the ^C out of the buffer
    break_pending = false;
    IntFrame frame{};
    if (!invoke_vector(INT_DOS_CTRL_C, frame)) throw ProgramExit{0, "ended by Ctrl-C"};
}

void open_file(Regs& r, bool create) {
    std::string path = host_path(c_string(r.ds, r.dx));
    if (critical_error()) return fail(r, ERR_FAIL_ON_INT24);
    int h = free_handle();
    if (h < 0) return fail(r, ERR_TOO_MANY_OPEN);
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return fail(r, ERR_ACCESS_DENIED);
    int fd;
    if (create) {
        if (exists && read_only(st)) return fail(r, ERR_ACCESS_DENIED);
        mode_t mode = (r.cx & DOS_ATTR_READ_ONLY) ? 0444 : 0644;
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, mode);
    } else {
        if (!exists) return fail(r, ERR_FILE_NOT_FOUND);
        int access = r.al & 3;
        if (access != DOS_OPEN_READ && read_only(st)) return fail(r, ERR_ACCESS_DENIED);
        fd = open(path.c_str(), access == DOS_OPEN_READ ? O_RDONLY : access == DOS_OPEN_WRITE ? O_WRONLY : O_RDWR);
    }
    if (fd < 0) return fail(r, ERR_PATH_NOT_FOUND);
    handles[h].fd = fd;
    r.ax = (uint16_t)h;
    ok(r);
}

void get_or_set_attributes(Regs& r) {
    std::string path = host_path(c_string(r.ds, r.dx));
    if (critical_error()) return fail(r, ERR_FAIL_ON_INT24);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return fail(r, ERR_FILE_NOT_FOUND);
    if (r.al == 0x00) {
        uint16_t attributes = S_ISDIR(st.st_mode) ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
        if (read_only(st)) attributes |= DOS_ATTR_READ_ONLY;
        r.cx = attributes;
    } else {
        mode_t mode = st.st_mode & 0777;
        mode = (r.cx & DOS_ATTR_READ_ONLY) ? (mode & ~0222) : (mode | S_IWUSR);
        chmod(path.c_str(), mode);
    }
    ok(r);
}

// ---- Files held in memory (files_in_memory) --------------------------------
// The same answers as the host files above give, for the functions the
// programs use on files; critical errors and the full disk included.

struct MemoryHandle {
    bool open = false;
    std::string name;
    size_t position = 0;
    uint8_t access = DOS_OPEN_READ;
};
MemoryHandle memory_handles[MAX_HANDLES];

std::string memory_name(uint16_t seg, uint16_t off) {
    std::string name = c_string(seg, off);
    if (name.size() >= 2 && name[1] == ':') name = name.substr(2);
    for (char& c : name) c = (char)toupper((unsigned char)c);
    return name;
}

MemoryFile* memory_file_of(uint16_t h) {
    if (h < FIRST_FILE_HANDLE || h >= MAX_HANDLES || !memory_handles[h].open) return nullptr;
    auto it = memory_files.find(memory_handles[h].name);
    return it == memory_files.end() ? nullptr : &it->second;
}

void memory_open(Regs& r, bool create) {
    std::string name = memory_name(r.ds, r.dx);
    if (critical_error()) return fail(r, ERR_FAIL_ON_INT24);
    int h = FIRST_FILE_HANDLE;
    while (h < MAX_HANDLES && memory_handles[h].open) ++h;
    if (h == MAX_HANDLES) return fail(r, ERR_TOO_MANY_OPEN);
    auto it = memory_files.find(name);
    uint8_t access = create ? (uint8_t)DOS_OPEN_READ_WRITE : (uint8_t)(r.al & 3);
    if (it == memory_files.end() && !create) return fail(r, ERR_FILE_NOT_FOUND);
    if (it != memory_files.end() && it->second.read_only && access != DOS_OPEN_READ) return fail(r, ERR_ACCESS_DENIED);
    if (create) memory_files[name] = MemoryFile{"", (r.cx & DOS_ATTR_READ_ONLY) != 0};
    memory_handles[h] = MemoryHandle{true, name, 0, access};
    r.ax = (uint16_t)h;
    ok(r);
}

void memory_read(Regs& r, MemoryFile& file, MemoryHandle& handle) {
    if (critical_error()) return fail(r, ERR_FAIL_ON_INT24);
    if (handle.access == DOS_OPEN_WRITE) return fail(r, ERR_ACCESS_DENIED);
    size_t n = handle.position < file.bytes.size() ? std::min<size_t>(r.cx, file.bytes.size() - handle.position) : 0;
    memcpy(at(r.ds, r.dx), file.bytes.data() + handle.position, n);
    handle.position += n;
    r.ax = (uint16_t)n;
    ok(r);
}

void memory_write(Regs& r, MemoryFile& file, MemoryHandle& handle) {
    if (critical_error()) return fail(r, ERR_FAIL_ON_INT24);
    if (handle.access == DOS_OPEN_READ) return fail(r, ERR_ACCESS_DENIED);
    if (r.cx == 0) {  // a write of nothing cuts the file at the current position
        file.bytes.resize(std::min(handle.position, file.bytes.size()));
        r.ax = 0;
        return ok(r);
    }
    long kept = disk_room(r.cx);
    if (kept > 0) {
        if (file.bytes.size() < handle.position + kept) file.bytes.resize(handle.position + kept);
        memcpy(&file.bytes[handle.position], at(r.ds, r.dx), (size_t)kept);
        handle.position += kept;
    }
    r.ax = write_reported(r.cx, kept);
    ok(r);
}

// Close, read, write and commit on a handle of a file in memory.
void memory_handle_call(Regs& r) {
    bool open = r.bx < MAX_HANDLES && memory_handles[r.bx].open;
    if (r.ah == 0x3E && open) {
        memory_handles[r.bx] = MemoryHandle{};
        return ok(r);
    }
    MemoryFile* file = memory_file_of(r.bx);
    if (!file) return fail(r, ERR_BAD_HANDLE);
    if (r.ah == 0x3F) return memory_read(r, *file, memory_handles[r.bx]);
    if (r.ah == 0x40) return memory_write(r, *file, memory_handles[r.bx]);
    ok(r);  // commit: nothing is held back
}

// Delete, attributes and rename of a file in memory, by name.
void memory_name_call(Regs& r) {
    std::string name = memory_name(r.ds, r.dx);
    std::string to = r.ah == 0x56 ? memory_name(r.es, r.di) : "";
    if (critical_error()) return fail(r, ERR_FAIL_ON_INT24);
    auto it = memory_files.find(name);
    if (it == memory_files.end()) return fail(r, ERR_FILE_NOT_FOUND);
    MemoryFile& file = it->second;
    if (r.ah == 0x41) {
        if (file.read_only) return fail(r, ERR_ACCESS_DENIED);
        memory_files.erase(it);
    } else if (r.ah == 0x43) {
        if (r.al == 0x00) r.cx = DOS_ATTR_ARCHIVE | (file.read_only ? DOS_ATTR_READ_ONLY : 0);
        else file.read_only = (r.cx & DOS_ATTR_READ_ONLY) != 0;
    } else {
        if (memory_files.count(to)) return fail(r, ERR_ACCESS_DENIED);
        memory_files[to] = std::move(file);
        memory_files.erase(name);
        for (MemoryHandle& h : memory_handles)
            if (h.open && h.name == name) h.name = to;
    }
    ok(r);
}

// The file functions over memory_files; false for the calls the host side
// serves (the standard devices and everything that is not a file).
bool memory_file_service(Regs& r) {
    switch (r.ah) {
    case 0x3C: memory_open(r, true); return true;
    case 0x3D: memory_open(r, false); return true;
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x68:
        if (r.bx < FIRST_FILE_HANDLE) return false;
        memory_handle_call(r);
        return true;
    case 0x41:
    case 0x43:
    case 0x56: memory_name_call(r); return true;
    default: return false;
    }
}

uint16_t largest_free_block() {
    uint16_t largest = 0, next = SEG_ARENA_FIRST;
    for (auto& [seg, block] : blocks) {
        if (seg > next) largest = std::max<uint16_t>(largest, (uint16_t)(seg - next));
        next = (uint16_t)(seg + block.paragraphs);
    }
    if (SEG_ARENA_END > next) largest = std::max<uint16_t>(largest, (uint16_t)(SEG_ARENA_END - next));
    return largest;
}

void allocate(Regs& r) {
    uint16_t next = SEG_ARENA_FIRST;
    for (auto& [seg, block] : blocks) {
        if (seg - next >= r.bx) break;
        next = (uint16_t)(seg + block.paragraphs);
    }
    if ((uint32_t)next + r.bx > SEG_ARENA_END || r.bx == 0) {
        uint16_t largest = largest_free_block();
        fail(r, ERR_NO_MEMORY);
        r.bx = largest;
        return;
    }
    blocks[next] = Block{r.bx};
    r.ax = next;
    ok(r);
}

void resize(Regs& r) {
    auto it = blocks.find(r.es);
    if (r.es == SEG_PSP) return ok(r);  // the program's own block
    if (it == blocks.end()) return fail(r, ERR_BAD_BLOCK);
    auto after = std::next(it);
    uint32_t limit = after == blocks.end() ? SEG_ARENA_END : after->first;
    if ((uint32_t)r.es + r.bx > limit) {
        uint16_t room = (uint16_t)(limit - r.es);
        fail(r, ERR_NO_MEMORY);
        r.bx = room;
        return;
    }
    it->second.paragraphs = r.bx;
    ok(r);
}

void exec(Regs& r) {
    std::string path = c_string(r.ds, r.dx);
    uint16_t tail_off = memory[linear(r.es, r.bx + 2)] | memory[linear(r.es, r.bx + 3)] << 8;
    uint16_t tail_seg = memory[linear(r.es, r.bx + 4)] | memory[linear(r.es, r.bx + 5)] << 8;
    uint8_t length = memory[linear(tail_seg, tail_off)];
    std::string tail;
    for (int i = 0; i < length; ++i) tail += (char)memory[linear(tail_seg, (uint16_t)(tail_off + 1 + i))];
    std::string program = host_path(path);
    struct stat st;
    if (!on_exec || stat(program.c_str(), &st) != 0) return fail(r, ERR_FILE_NOT_FOUND);
    int status = on_exec(program, tail);
    if (status < 0) return fail(r, ERR_NO_MEMORY);
    child_status = (uint16_t)status;
    ok(r);
}

}  // namespace

bool& dos_break_pending() { return break_pending; }

void set_environment(const std::vector<std::string>& variables) {
    std::string block;
    for (const std::string& v : variables) block += v + '\0';
    block += '\0';
    if (block.size() > ENVIRONMENT_SIZE) throw std::length_error("environment too large");
    std::copy(block.begin(), block.end(), at(SEG_ENVIRONMENT, 0));
    memory[linear(SEG_PSP, PSP_ENVIRONMENT)] = SEG_ENVIRONMENT & 0xFF;
    memory[linear(SEG_PSP, PSP_ENVIRONMENT + 1)] = SEG_ENVIRONMENT >> 8;
}

uint32_t dos_allocated_paragraphs() {
    uint32_t total = 0;
    for (auto& [seg, block] : blocks) total += block.paragraphs;
    return total;
}

void reset_dos() {
    for (int h = 0; h < MAX_HANDLES; ++h) {
        if (h >= FIRST_FILE_HANDLE && handles[h].fd >= 0) close(handles[h].fd);
        handles[h].fd = -1;
    }
    blocks.clear();
    break_pending = false;
    child_status = 0;
    disk_space = -1;
    for (MemoryHandle& h : memory_handles) h = MemoryHandle{};
    disk_full_unreported = false;
    power_off_after_dos_calls = 0;
    critical_errors = false;
    critical_error_prompts = 0;
    on_exec = nullptr;
    exec_image_lost = false;
}

namespace {

void dos_function(Regs& r) {
    if (files_in_memory && memory_file_service(r)) return;
    switch (r.ah) {
    case 0x02: {
        uint8_t ch = r.dl;
        write_console(&ch, 1);
        break;
    }
    case 0x07:
        r.al = (uint8_t)key_wait();
        break;
    case 0x09: {
        for (uint16_t o = r.dx; memory[linear(r.ds, o)] != '$'; ++o) write_console(&memory[linear(r.ds, o)], 1);
        break;
    }
    case 0x0B: {
        check_ctrl_c();
        uint16_t key;
        r.al = key_peek(key) ? 0xFF : 0x00;
        break;
    }
    case 0x25:
        memory[r.al * 4 + 0] = r.dx & 0xFF;
        memory[r.al * 4 + 1] = r.dx >> 8;
        memory[r.al * 4 + 2] = r.ds & 0xFF;
        memory[r.al * 4 + 3] = r.ds >> 8;
        break;
    case 0x30:
        r.ax = 0x0005;
        break;
    case 0x35:
        r.bx = memory[r.al * 4] | memory[r.al * 4 + 1] << 8;
        r.es = memory[r.al * 4 + 2] | memory[r.al * 4 + 3] << 8;
        break;
    case 0x3C: open_file(r, true); break;
    case 0x3D: open_file(r, false); break;
    case 0x3E:
        if (!valid_file_handle(r.bx)) {
            if (r.bx < FIRST_FILE_HANDLE) return ok(r);
            return fail(r, ERR_BAD_HANDLE);
        }
        close(handles[r.bx].fd);
        handles[r.bx].fd = -1;
        ok(r);
        break;
    case 0x3F: {
        if (r.bx == 0) {  // standard input: nothing redirected here
            r.ax = 0;
            return ok(r);
        }
        if (!valid_file_handle(r.bx)) return fail(r, ERR_BAD_HANDLE);
        if (critical_error()) return fail(r, ERR_FAIL_ON_INT24);
        ssize_t n = read(handles[r.bx].fd, at(r.ds, r.dx), r.cx);
        if (n < 0) return fail(r, ERR_ACCESS_DENIED);
        r.ax = (uint16_t)n;
        ok(r);
        break;
    }
    case 0x40: {
        if (r.bx == 1 || r.bx == 2) {
            write_console(at(r.ds, r.dx), r.cx);
            r.ax = r.cx;
            return ok(r);
        }
        if (!valid_file_handle(r.bx)) return fail(r, ERR_BAD_HANDLE);
        if (critical_error()) return fail(r, ERR_FAIL_ON_INT24);
        int fd = handles[r.bx].fd;
        if (r.cx == 0) {  // a write of nothing cuts the file at the current position
            if (ftruncate(fd, lseek(fd, 0, SEEK_CUR)) != 0) return fail(r, ERR_ACCESS_DENIED);
            r.ax = 0;
            return ok(r);
        }
        long allowed = disk_room(r.cx);
        ssize_t n = allowed > 0 ? write(fd, at(r.ds, r.dx), (size_t)allowed) : 0;
        if (n < 0) return fail(r, ERR_ACCESS_DENIED);
        r.ax = write_reported(r.cx, n);
        ok(r);
        break;
    }
    case 0x41: {
        std::string path = host_path(c_string(r.ds, r.dx));
        if (critical_error()) return fail(r, ERR_FAIL_ON_INT24);
        struct stat st;
        if (stat(path.c_str(), &st) != 0) return fail(r, ERR_FILE_NOT_FOUND);
        if (read_only(st) || S_ISDIR(st.st_mode)) return fail(r, ERR_ACCESS_DENIED);
        unlink(path.c_str());
        ok(r);
        break;
    }
    case 0x43: get_or_set_attributes(r); break;
    case 0x48: allocate(r); break;
    case 0x49:
        if (blocks.erase(r.es) == 0) return fail(r, ERR_BAD_BLOCK);
        ok(r);
        break;
    case 0x4A: resize(r); break;
    case 0x4B: exec(r); break;
    case 0x4C: throw ProgramExit{r.al, "exit"};
    case 0x4D:
        r.ax = child_status;
        child_status = 0;
        break;
    case 0x56: {
        std::string from = host_path(c_string(r.ds, r.dx));
        std::string to = host_path(c_string(r.es, r.di));
        if (critical_error()) return fail(r, ERR_FAIL_ON_INT24);
        struct stat st;
        if (stat(from.c_str(), &st) != 0) return fail(r, ERR_FILE_NOT_FOUND);
        if (stat(to.c_str(), &st) == 0) return fail(r, ERR_ACCESS_DENIED);
        if (rename(from.c_str(), to.c_str()) != 0) return fail(r, ERR_ACCESS_DENIED);
        ok(r);
        break;
    }
    case 0x62:
        r.bx = SEG_PSP;
        break;
    case 0x68:
        if (!valid_file_handle(r.bx)) return fail(r, ERR_BAD_HANDLE);
        fsync(handles[r.bx].fd);
        ok(r);
        break;
    default:
        fail(r, ERR_BAD_FUNCTION);
        break;
    }
}

}  // namespace

void dos_service(Regs& r) {
    dos_function(r);
    if (power_off_after_dos_calls > 0 && --power_off_after_dos_calls == 0) throw PowerOff{};
}

}  // namespace sim
