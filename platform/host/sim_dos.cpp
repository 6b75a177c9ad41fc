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
uint16_t first_memory_block;
bool files_in_memory;
std::map<std::string, MemoryFile> memory_files;
bool critical_errors;
int critical_error_prompts;
std::function<int(const std::string&, const std::string&)> on_exec;
std::function<void(const Regs&)> on_dos_call;
bool exec_image_lost;
bool exec_copy_damaged;
uint8_t current_drive;
std::string current_directory;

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
    ERR_BAD_DRIVE = 15,
    ERR_FAIL_ON_INT24 = 0x53,
};

constexpr int FIRST_FILE_HANDLE = 5;
constexpr int MAX_HANDLES = 20;
constexpr uint16_t SEG_PSP = SEG_PROGRAM_PSP;
constexpr uint16_t SEG_LIST_OF_LISTS = 0x0080;  // function 52h's answer; the first block's segment at offset 0
constexpr uint8_t DRIVE_C = 2, DRIVES = 5;  // A to E, as LASTDRIVE gives them
constexpr size_t DIRECTORY_TEXT_MAX = 63;   // function 47h's 64 bytes with the NUL
constexpr uint16_t SEG_ENVIRONMENT = 0x1110;  // just after the PSP, below the arena
constexpr uint16_t ENVIRONMENT_SIZE = 0x0F00;

struct FileStore;

// A file handle: the store the file is in, how it was opened, and the
// store's own hold on it.
struct OpenFile {
    const FileStore* store = nullptr;  // null: the handle is free
    uint8_t access = DOS_OPEN_READ;
    int fd = -1;            // host files
    std::string name;       // files in memory
    size_t position = 0;    // files in memory
};
OpenFile handles[MAX_HANDLES];

// What a name refers to in a store.
struct Entry {
    bool directory = false;
    bool read_only = false;
};

// Where DOS keeps its files: the host's current directory, or memory_files.
// A store only finds, reads and changes files; the DOS rules over them
// (handles, access modes, read-only files, critical errors, the full disk)
// are the file functions' below, the same for both stores.
struct FileStore {
    std::string (*name)(uint16_t seg, uint16_t off);  // the store's name for the DOS name at seg:off
    bool (*find)(const std::string& name, Entry& entry);
    bool (*open)(const std::string& name, bool create, bool read_only, OpenFile& file);  // create: or truncate
    void (*close)(OpenFile& file);
    long (*read)(OpenFile& file, uint8_t* to, uint16_t count);         // bytes read, or -1
    long (*write)(OpenFile& file, const uint8_t* from, long count);    // bytes written, or -1
    bool (*cut)(OpenFile& file);                                       // end the file at the position
    void (*commit)(OpenFile& file);
    void (*remove)(const std::string& name);
    void (*set_read_only)(const std::string& name, bool read_only);
    bool (*rename)(const std::string& from, const std::string& to);
};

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

// ---- The host's current directory --------------------------------------------

std::string host_name(uint16_t seg, uint16_t off) { return host_path(c_string(seg, off)); }

bool host_find(const std::string& path, Entry& entry) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    entry = Entry{S_ISDIR(st.st_mode), read_only(st)};
    return true;
}

bool host_open(const std::string& path, bool create, bool read_only, OpenFile& file) {
    if (create) file.fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, read_only ? 0444 : 0644);
    else file.fd = open(path.c_str(), file.access == DOS_OPEN_READ ? O_RDONLY : file.access == DOS_OPEN_WRITE ? O_WRONLY : O_RDWR);
    return file.fd >= 0;
}

void host_close(OpenFile& file) { close(file.fd); }
long host_read(OpenFile& file, uint8_t* to, uint16_t count) { return read(file.fd, to, count); }
long host_write(OpenFile& file, const uint8_t* from, long count) { return write(file.fd, from, (size_t)count); }
bool host_cut(OpenFile& file) { return ftruncate(file.fd, lseek(file.fd, 0, SEEK_CUR)) == 0; }
void host_commit(OpenFile& file) { fsync(file.fd); }
void host_remove(const std::string& path) { unlink(path.c_str()); }

void host_set_read_only(const std::string& path, bool read_only) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    mode_t mode = st.st_mode & 0777;
    chmod(path.c_str(), read_only ? (mode & ~0222) : (mode | S_IWUSR));
}

bool host_rename(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

constexpr FileStore HOST_FILES = {host_name, host_find, host_open, host_close, host_read, host_write,
                                  host_cut, host_commit, host_remove, host_set_read_only, host_rename};

// ---- Files held in memory (files_in_memory) --------------------------------

std::string memory_name(uint16_t seg, uint16_t off) {
    std::string name = c_string(seg, off);
    if (name.size() >= 2 && name[1] == ':') name = name.substr(2);
    for (char& c : name) c = (char)toupper((unsigned char)c);
    return name;
}

MemoryFile* memory_file(const std::string& name) {
    auto it = memory_files.find(name);
    return it == memory_files.end() ? nullptr : &it->second;
}

bool memory_find(const std::string& name, Entry& entry) {
    const MemoryFile* file = memory_file(name);
    if (file) entry = Entry{false, file->read_only};
    return file != nullptr;
}

bool memory_open(const std::string& name, bool create, bool read_only, OpenFile& file) {
    if (create) memory_files[name] = MemoryFile{"", read_only};
    file.name = name;
    file.position = 0;
    return true;
}

void memory_close(OpenFile&) {}

long memory_read(OpenFile& handle, uint8_t* to, uint16_t count) {
    MemoryFile* file = memory_file(handle.name);
    if (!file) return -1;
    size_t n = handle.position < file->bytes.size() ? std::min<size_t>(count, file->bytes.size() - handle.position) : 0;
    memcpy(to, file->bytes.data() + handle.position, n);
    handle.position += n;
    return (long)n;
}

long memory_write(OpenFile& handle, const uint8_t* from, long count) {
    MemoryFile* file = memory_file(handle.name);
    if (!file) return -1;
    if (file->bytes.size() < handle.position + count) file->bytes.resize(handle.position + count);
    memcpy(&file->bytes[handle.position], from, (size_t)count);
    handle.position += count;
    return count;
}

bool memory_cut(OpenFile& handle) {
    MemoryFile* file = memory_file(handle.name);
    if (file) file->bytes.resize(std::min(handle.position, file->bytes.size()));
    return file != nullptr;
}

void memory_commit(OpenFile&) {}  // nothing is held back
void memory_remove(const std::string& name) { memory_files.erase(name); }

void memory_set_read_only(const std::string& name, bool read_only) {
    if (MemoryFile* file = memory_file(name)) file->read_only = read_only;
}

bool memory_rename(const std::string& from, const std::string& to);

constexpr FileStore MEMORY_FILES = {memory_name, memory_find, memory_open, memory_close, memory_read,
                                    memory_write, memory_cut, memory_commit, memory_remove,
                                    memory_set_read_only, memory_rename};

bool memory_rename(const std::string& from, const std::string& to) {
    memory_files[to] = std::move(memory_files[from]);
    memory_files.erase(from);
    for (OpenFile& h : handles)
        if (h.store == &MEMORY_FILES && h.name == from) h.name = to;
    return true;
}

// ---- The file functions, over either store ---------------------------------

const FileStore& files() { return files_in_memory ? MEMORY_FILES : HOST_FILES; }

int free_handle() {
    for (int h = FIRST_FILE_HANDLE; h < MAX_HANDLES; ++h)
        if (!handles[h].store) return h;
    return -1;
}

// The handle of an open file, or null (the standard devices included).
OpenFile* open_file(uint16_t h) {
    return h >= FIRST_FILE_HANDLE && h < MAX_HANDLES && handles[h].store ? &handles[h] : nullptr;
}

void open_or_create(Regs& r, bool create) {
    const FileStore& store = files();
    std::string name = store.name(r.ds, r.dx);
    if (critical_error()) return fail(r, ERR_FAIL_ON_INT24);
    int h = free_handle();
    if (h < 0) return fail(r, ERR_TOO_MANY_OPEN);
    Entry entry;
    bool exists = store.find(name, entry);
    if (exists && entry.directory) return fail(r, ERR_ACCESS_DENIED);
    if (!exists && !create) return fail(r, ERR_FILE_NOT_FOUND);
    OpenFile file;
    file.store = &store;
    file.access = create ? (uint8_t)DOS_OPEN_READ_WRITE : (uint8_t)(r.al & 3);
    if (exists && entry.read_only && file.access != DOS_OPEN_READ) return fail(r, ERR_ACCESS_DENIED);
    if (!store.open(name, create, (r.cx & DOS_ATTR_READ_ONLY) != 0, file)) return fail(r, ERR_PATH_NOT_FOUND);
    handles[h] = file;
    r.ax = (uint16_t)h;
    ok(r);
}

void close_handle(Regs& r) {
    if (r.bx < FIRST_FILE_HANDLE) return ok(r);  // the standard devices stay open
    OpenFile* file = open_file(r.bx);
    if (!file) return fail(r, ERR_BAD_HANDLE);
    file->store->close(*file);
    *file = OpenFile{};
    ok(r);
}

void read_handle(Regs& r) {
    if (r.bx == 0) {  // standard input: nothing redirected here
        r.ax = 0;
        return ok(r);
    }
    OpenFile* file = open_file(r.bx);
    if (!file) return fail(r, ERR_BAD_HANDLE);
    if (critical_error()) return fail(r, ERR_FAIL_ON_INT24);
    if (file->access == DOS_OPEN_WRITE) return fail(r, ERR_ACCESS_DENIED);
    long n = file->store->read(*file, at(r.ds, r.dx), r.cx);
    if (n < 0) return fail(r, ERR_ACCESS_DENIED);
    r.ax = (uint16_t)n;
    ok(r);
}

void write_handle(Regs& r) {
    if (r.bx == 1 || r.bx == 2) {
        write_console(at(r.ds, r.dx), r.cx);
        r.ax = r.cx;
        return ok(r);
    }
    OpenFile* file = open_file(r.bx);
    if (!file) return fail(r, ERR_BAD_HANDLE);
    if (critical_error()) return fail(r, ERR_FAIL_ON_INT24);
    if (file->access == DOS_OPEN_READ) return fail(r, ERR_ACCESS_DENIED);
    if (r.cx == 0) {  // a write of nothing cuts the file at the current position
        if (!file->store->cut(*file)) return fail(r, ERR_ACCESS_DENIED);
        r.ax = 0;
        return ok(r);
    }
    long kept = disk_room(r.cx);
    long n = kept > 0 ? file->store->write(*file, at(r.ds, r.dx), kept) : 0;
    if (n < 0) return fail(r, ERR_ACCESS_DENIED);
    r.ax = write_reported(r.cx, n);
    ok(r);
}

void commit_handle(Regs& r) {
    OpenFile* file = open_file(r.bx);
    if (!file) return fail(r, ERR_BAD_HANDLE);
    file->store->commit(*file);
    ok(r);
}

// The file a call by name names, into entry; false, with the call failed,
// when the drive is not ready or there is no such file.
bool find_named(Regs& r, const FileStore& store, const std::string& name, Entry& entry) {
    if (critical_error()) {
        fail(r, ERR_FAIL_ON_INT24);
        return false;
    }
    if (!store.find(name, entry)) {
        fail(r, ERR_FILE_NOT_FOUND);
        return false;
    }
    return true;
}

void delete_file(Regs& r) {
    const FileStore& store = files();
    std::string name = store.name(r.ds, r.dx);
    Entry entry;
    if (!find_named(r, store, name, entry)) return;
    if (entry.read_only || entry.directory) return fail(r, ERR_ACCESS_DENIED);
    store.remove(name);
    ok(r);
}

void get_or_set_attributes(Regs& r) {
    const FileStore& store = files();
    std::string name = store.name(r.ds, r.dx);
    Entry entry;
    if (!find_named(r, store, name, entry)) return;
    if (r.al == DOS_ATTRIBUTES_GET) {
        uint16_t attributes = entry.directory ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
        if (entry.read_only) attributes |= DOS_ATTR_READ_ONLY;
        r.cx = attributes;
    } else if (r.al == DOS_ATTRIBUTES_SET) {
        store.set_read_only(name, (r.cx & DOS_ATTR_READ_ONLY) != 0);
    } else {
        return fail(r, ERR_BAD_FUNCTION);
    }
    ok(r);
}

void rename_file(Regs& r) {
    const FileStore& store = files();
    std::string from = store.name(r.ds, r.dx);
    std::string to = store.name(r.es, r.di);
    Entry entry;
    if (!find_named(r, store, from, entry)) return;
    if (store.find(to, entry)) return fail(r, ERR_ACCESS_DENIED);
    if (!store.rename(from, to)) return fail(r, ERR_ACCESS_DENIED);
    ok(r);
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
    for (OpenFile& h : handles) {
        if (h.store) h.store->close(h);
        h = OpenFile{};
    }
    blocks.clear();
    break_pending = false;
    child_status = 0;
    disk_space = -1;
    disk_full_unreported = false;
    power_off_after_dos_calls = 0;
    first_memory_block = 0;
    critical_errors = false;
    critical_error_prompts = 0;
    on_exec = nullptr;
    on_dos_call = nullptr;
    exec_image_lost = false;
    exec_copy_damaged = false;
    current_drive = DRIVE_C;
    current_directory.clear();
}

namespace {

void dos_function(Regs& r) {
    switch (r.ah) {
    case DOS_FN_WRITE_CHAR: {
        uint8_t ch = r.dl;
        write_console(&ch, 1);
        break;
    }
    case DOS_FN_READ_KEY_NO_ECHO:
        r.al = (uint8_t)key_wait();
        break;
    case DOS_FN_WRITE_STRING: {
        for (uint16_t o = r.dx; memory[linear(r.ds, o)] != '$'; ++o) write_console(&memory[linear(r.ds, o)], 1);
        break;
    }
    case DOS_FN_STDIN_STATUS: {
        check_ctrl_c();
        uint16_t key;
        r.al = key_peek(key) ? 0xFF : 0x00;
        break;
    }
    case DOS_FN_SET_VECTOR:
        memory[r.al * 4 + 0] = r.dx & 0xFF;
        memory[r.al * 4 + 1] = r.dx >> 8;
        memory[r.al * 4 + 2] = r.ds & 0xFF;
        memory[r.al * 4 + 3] = r.ds >> 8;
        break;
    case DOS_FN_VERSION:
        r.ax = 0x0005;
        break;
    case DOS_FN_GET_VECTOR:
        r.bx = memory[r.al * 4] | memory[r.al * 4 + 1] << 8;
        r.es = memory[r.al * 4 + 2] | memory[r.al * 4 + 3] << 8;
        break;
    case DOS_FN_CREATE: open_or_create(r, true); break;
    case DOS_FN_OPEN: open_or_create(r, false); break;
    case DOS_FN_CLOSE: close_handle(r); break;
    case DOS_FN_READ: read_handle(r); break;
    case DOS_FN_WRITE: write_handle(r); break;
    case DOS_FN_DELETE: delete_file(r); break;
    case DOS_FN_ATTRIBUTES: get_or_set_attributes(r); break;
    case DOS_FN_ALLOC: allocate(r); break;
    case DOS_FN_FREE:
        if (blocks.erase(r.es) == 0) return fail(r, ERR_BAD_BLOCK);
        ok(r);
        break;
    case DOS_FN_RESIZE: resize(r); break;
    case DOS_FN_EXEC: exec(r); break;
    case DOS_FN_EXIT: throw ProgramExit{r.al, "exit"};
    case DOS_FN_RETURN_CODE:
        r.ax = child_status;
        child_status = 0;
        break;
    case DOS_FN_RENAME: rename_file(r); break;
    case DOS_FN_GET_PSP:
        r.bx = SEG_PSP;
        break;
    case DOS_FN_LIST_OF_LISTS:
        if (!first_memory_block) break;
        memory[linear(SEG_LIST_OF_LISTS, 0)] = (uint8_t)first_memory_block;
        memory[linear(SEG_LIST_OF_LISTS, 1)] = (uint8_t)(first_memory_block >> 8);
        r.es = SEG_LIST_OF_LISTS;
        r.bx = 2;
        break;
    case DOS_FN_COMMIT: commit_handle(r); break;
    case DOS_FN_CURRENT_DRIVE: r.al = current_drive; break;
    case DOS_FN_SELECT_DRIVE:
        if (r.dl < DRIVES) current_drive = r.dl;
        r.al = DRIVES;
        break;
    case DOS_FN_CURRENT_DIRECTORY: {
        if (r.dl != 0 && r.dl - 1 != current_drive) return fail(r, ERR_BAD_DRIVE);
        std::string text = current_directory.substr(0, DIRECTORY_TEXT_MAX);
        memcpy(&memory[linear(r.ds, r.si)], text.c_str(), text.size() + 1);
        ok(r);
        break;
    }
    case DOS_FN_CHANGE_DIRECTORY: {
        std::string path;
        for (uint16_t o = r.dx; memory[linear(r.ds, o)]; ++o) path += (char)toupper(memory[linear(r.ds, o)]);
        if (path.empty()) return fail(r, ERR_PATH_NOT_FOUND);
        if (path[0] == '\\') current_directory = path.substr(1);
        else current_directory = current_directory.empty() ? path : current_directory + "\\" + path;
        ok(r);
        break;
    }
    default:
        fail(r, ERR_BAD_FUNCTION);
        break;
    }
}

}  // namespace

void dos_service(Regs& r) {
    Regs asked = r;
    dos_function(r);
    if (on_dos_call) on_dos_call(asked);
    if (power_off_after_dos_calls > 0 && --power_off_after_dos_calls == 0) throw PowerOff{};
}

}  // namespace sim
