// The key feeder: types a key script into the BIOS keyboard ring for the
// program that runs after it, and records the text screen each time that
// program waits for a key.
//
//   FEEDER script folder    parse the script, take a block of extended memory
//                           for the captures, hook INT 1Ch, INT 16h, INT 21h and
//                           INT 28h and stay resident; a failure is told on
//                           standard output and in folder's FEEDER.LOG
//   FEEDER /C               clear the text screen through the BIOS, as the
//                           shell's CLS does (DOSBox-X's CLS goes through its
//                           CON device, which at times crashes its WebAssembly
//                           build there)
//   FEEDER /D folder        after the program: capture the final screen, write
//                           every capture into folder (CAPnnn.SCR, FINAL.SCR),
//                           the vectors the program found and left (VECSTART.TXT,
//                           VECEXIT.TXT), a summary FEEDER.TXT, and remove the
//                           resident copy
//
// Captures are kept in extended memory and written by the second run,
// outside any interrupt, and the program under test keeps its conventional
// memory. The one exception is a stall, a key read after the script's last
// key: the program would wait for ever, so the resident copy writes the
// captures and STALL.TXT into folder at once, when DOS is not busy.
#include "tools/dos/feeder.h"
#include <string.h>
#include "platform/bda.h"
#include "platform/bios_services.h"
#include "platform/dos.h"
#include "platform/fmt.h"
#include "tools/dos/vectors.h"
#include "tools/script/capture_format.h"

// The end of .bss, rounded to a paragraph: everything above it (the start-up
// stack, with the script text on it) is given back when going resident.
extern "C" char __stack_bottom[];

FeederState feeder_state;
ScriptKey feeder_keys[FEEDER_MAX_KEYS];

namespace {

enum : uint16_t {
    SCRIPT_MAX_BYTES = 8192,
    PSP_ENVIRONMENT = 0x2C,
    COPY_CHUNK = 1024,
    SLOT_BYTES = CAPTURE_MAX_BYTES,
    CAPTURE_BLOCK_KB = (FEEDER_CAPTURE_SLOTS + 1) * (SLOT_BYTES / 1024),  // and the vector slot
};

enum : uint8_t {
    XMS_ALLOCATE = 0x09,
    XMS_FREE = 0x0A,
    CLEAR_ATTRIBUTE = 0x07,  // grey on black, as CLS leaves the screen
    DEFAULT_ROWS = 25,       // a BIOS that keeps no row count
};

char tail[128];
uint8_t chunk[COPY_CHUNK];
char out_folder[80];     // where the captures go, ending in a separator or empty
// Kept out of the stack: the stall writer runs on a small interrupt stack.
char file_name[96];
char summary_line[160];

// A message of the set-up: on standard output, and into FEEDER.LOG in the
// output folder, which the feeder writes itself so that the shell need not
// redirect its output (DOSBox-X's WebAssembly build at times crashes when a
// program whose output the shell redirected ends). The file is closed here,
// so no handle of it is left for DOS to close at the exit.
void say(const char* text) {
    stdout_puts(text);
    if (!out_folder[0]) return;
    str_format(file_name, sizeof file_name, "%sFEEDER.LOG", out_folder);
    int16_t handle = dos_create(file_name, DOS_ATTR_NORMAL);
    if (handle < 0) return;
    dos_write(handle, text, (uint16_t)strlen(text));
    dos_close(handle);
}

// The words of the command tail: NUL-separated in `tail`; returns their count.
int split_tail(const char* words[], int max_words) {
    int length = dos_command_tail(tail, 127);
    int count = 0;
    for (int i = 0; i < length;) {
        while (i < length && (tail[i] == ' ' || tail[i] == '\t')) tail[i++] = 0;
        if (i >= length) break;
        if (count < max_words) words[count++] = &tail[i];
        while (i < length && tail[i] != ' ' && tail[i] != '\t') ++i;
    }
    return count;
}

bool find_xms_driver(FarAddr& entry) {
    Regs r{};
    r.ax = 0x4300;
    cpu_int(INT_MULTIPLEX, r);
    if (r.al != 0x80) return false;
    r = Regs{};
    r.ax = 0x4310;
    cpu_int(INT_MULTIPLEX, r);
    entry = FarAddr{r.bx, r.es};
    return true;
}

FarAddr here(void (*hook)()) { return FarAddr{(uint16_t)(uintptr_t)hook, cpu_data_segment()}; }

// Remember the output folder with a separator after it.
void set_folder(const char* folder) {
    uint16_t n = (uint16_t)strlen(folder);
    if (n > sizeof out_folder - 2) n = sizeof out_folder - 2;
    memcpy(out_folder, folder, n);
    if (n && folder[n - 1] != '\\' && folder[n - 1] != ':') out_folder[n++] = '\\';
    out_folder[n] = 0;
}

bool write_captures(const char* summary_name);


int install(const char* script_name) {
    char script_text[SCRIPT_MAX_BYTES];  // on the stack, which is not kept resident
    int16_t handle = dos_open(script_name, DOS_OPEN_READ);
    if (handle < 0) {
        say("FEEDER: cannot open the key script\n");
        return 1;
    }
    int32_t length = dos_read(handle, script_text, SCRIPT_MAX_BYTES);
    char extra;
    bool too_long = length == SCRIPT_MAX_BYTES && dos_read(handle, &extra, 1) > 0;
    dos_close(handle);
    if (length < 0 || too_long) {
        say(too_long ? "FEEDER: the key script is too long\n" : "FEEDER: cannot read the key script\n");
        return 1;
    }
    ScriptError error{};
    int32_t keys = keyscript_parse(script_text, (uint32_t)length, feeder_keys, FEEDER_MAX_KEYS, &error);
    if (keys < 0) {
        str_format(summary_line, sizeof summary_line, "FEEDER: line %u column %u: %s\n", error.line, error.column,
                   error.message);
        say(summary_line);
        return 1;
    }

    FeederState& s = feeder_state;
    if (!find_xms_driver(s.xms_entry)) {
        say("FEEDER: no extended memory driver\n");
        return 1;
    }
    uint32_t result = feeder_xms((uint32_t)XMS_ALLOCATE << 8, CAPTURE_BLOCK_KB);
    if ((result & 0xFFFF) != 1) {
        say("FEEDER: cannot allocate extended memory for the captures\n");
        return 1;
    }
    s.xms_handle = (uint16_t)(result >> 16);
    s.key_count = (uint16_t)keys;
    s.key_index = 0;
    s.capture_count = 0;
    s.capture_limit = FEEDER_CAPTURE_SLOTS - 1;  // the last slot is kept for the final screen
    s.captures_lost = 0;
    s.waiting = 0;
    s.busy = 0;
    s.stall_written = 0;
    s.stall_writer = here(feeder_stall_entry);
    Regs r{};
    r.ah = DOS_FN_INDOS_ADDRESS;
    cpu_int(INT_DOS, r);
    s.indos = FarAddr{r.bx, r.es};
    s.shell_psp = far_peek16(cpu_data_segment(), PSP_PARENT);
    s.exit_recorded = 0;

    cpu_cli();
    s.last_key_tick = bda_dword(BDA_TICKS);
    s.old_int1c = dos_get_vector(INT_TIMER_TICK);
    s.old_int16 = dos_get_vector(INT_KEYBOARD);
    dos_set_vector(INT_TIMER_TICK, here(feeder_int1c));
    dos_set_vector(INT_KEYBOARD, here(feeder_int16));
    s.old_int21 = dos_get_vector(INT_DOS);
    dos_set_vector(INT_DOS, here(feeder_int21));
    s.old_int28 = dos_get_vector(INT_DOS_IDLE);
    dos_set_vector(INT_DOS_IDLE, here(feeder_int28));
    // The vectors as the program will find them.
    feeder_xms_save_vectors((uint32_t)FEEDER_VECTOR_SLOT * SLOT_BYTES + FEEDER_VECTORS_AT_START);
    cpu_sti();

    // The environment copy is not needed while resident.
    dos_free(far_peek16(cpu_data_segment(), PSP_ENVIRONMENT));
    r = Regs{};
    r.ah = DOS_FN_KEEP;
    r.al = 0;
    r.dx = (uint16_t)(((uintptr_t)__stack_bottom + 15) / 16);
    cpu_int(INT_DOS, r);
    return 1;  // not reached
}

bool write_file(const char* name, uint32_t slot_offset, uint16_t size) {
    int16_t handle = dos_create(name, DOS_ATTR_NORMAL);
    if (handle < 0) return false;
    bool ok = true;
    for (uint16_t done = 0; ok && done < size;) {
        uint16_t n = size - done < COPY_CHUNK ? size - done : COPY_CHUNK;
        ok = feeder_xms_read(slot_offset + done, chunk, n) == 1 && dos_write(handle, chunk, n) == n;
        done += n;
    }
    return dos_close(handle) == 0 && ok;
}

// Write every capture taken so far and then the summary file; true when all were written.
bool write_captures(const char* summary_name) {
    const FeederState& s = feeder_state;
    uint16_t written = 0;
    for (uint16_t i = 0; i < s.capture_count; ++i) {
        uint32_t offset = (uint32_t)i * SLOT_BYTES;
        CaptureHeader h;
        if (feeder_xms_read(offset, &h, sizeof h) != 1) break;
        uint32_t size = CAPTURE_HEADER_SIZE + (uint32_t)h.columns * h.rows * 2;
        if (size > SLOT_BYTES) size = SLOT_BYTES;
        if (h.kind == CAPTURE_END)
            str_format(file_name, sizeof file_name, "%sFINAL.SCR", out_folder);
        else
            str_format(file_name, sizeof file_name, "%sCAP%03u.SCR", out_folder, h.sequence);
        if (write_file(file_name, offset, (uint16_t)size)) ++written;
    }
    str_format(file_name, sizeof file_name, "%s%s", out_folder, summary_name);
    int16_t handle = dos_create(file_name, DOS_ATTR_NORMAL);
    if (handle < 0) return false;
    int16_t n = str_format(summary_line, sizeof summary_line,
                           "keys %u of %u\r\ncaptures %u\r\nwritten %u\r\nlost %u\r\n", s.key_index,
                           s.key_count, s.capture_count, written, s.captures_lost);
    bool ok = dos_write(handle, summary_line, (uint16_t)n) == n;
    return dos_close(handle) == 0 && ok && written == s.capture_count;
}

int dump(const char* folder) {
    Regs r{};
    r.ax = FEEDER_IDENTIFY;
    cpu_int(INT_KEYBOARD, r);
    if (r.ax != FEEDER_IDENTIFIED) {
        say("FEEDER: no resident feeder\n");
        return 1;
    }
    uint16_t resident = r.es;
    uint16_t state_offset = (uint16_t)(uintptr_t)&feeder_state;

    // The final screen goes into the slot kept for it.
    far_poke16(resident, state_offset + offsetof(FeederState, capture_limit), FEEDER_CAPTURE_SLOTS);
    r = Regs{};
    r.ax = FEEDER_CAPTURE_NOW;
    r.bl = CAPTURE_END;
    cpu_int(INT_KEYBOARD, r);

    cpu_cli();
    far_read(resident, state_offset, &feeder_state, sizeof feeder_state);
    FeederState& s = feeder_state;
    // Unhook only when nothing has hooked these vectors after us.
    bool unhooked = dos_get_vector(INT_TIMER_TICK).seg == resident &&
                    dos_get_vector(INT_KEYBOARD).seg == resident &&
                    dos_get_vector(INT_DOS).seg == resident && dos_get_vector(INT_DOS_IDLE).seg == resident;
    if (unhooked) {
        dos_set_vector(INT_TIMER_TICK, s.old_int1c);
        dos_set_vector(INT_KEYBOARD, s.old_int16);
        dos_set_vector(INT_DOS, s.old_int21);
        dos_set_vector(INT_DOS_IDLE, s.old_int28);
    }
    cpu_sti();
    set_folder(folder);

    bool ok = write_captures("FEEDER.TXT");
    uint32_t vectors = (uint32_t)FEEDER_VECTOR_SLOT * SLOT_BYTES;
    str_format(file_name, sizeof file_name, "%sVECSTART.TXT", out_folder);
    ok = feeder_xms_read(vectors + FEEDER_VECTORS_AT_START, chunk, VECTOR_TABLE_BYTES) == 1 &&
         write_vector_file(file_name, chunk, -1) && ok;
    if (s.exit_recorded) {
        str_format(file_name, sizeof file_name, "%sVECEXIT.TXT", out_folder);
        ok = feeder_xms_read(vectors + FEEDER_VECTORS_AT_EXIT, chunk, VECTOR_TABLE_BYTES) == 1 &&
             write_vector_file(file_name, chunk, -1) && ok;
    }
    // Still hooked behind another program's handler: the resident copy stays
    // and keeps its extended memory.
    if (unhooked) {
        feeder_xms((uint32_t)XMS_FREE << 8, s.xms_handle);
        dos_free(resident);
    }
    return ok ? 0 : 1;
}

// Blank the whole text screen in grey on black and put the cursor home.
int clear_screen() {
    Regs r{};
    r.ah = VIDEO_SCROLL_UP;
    r.al = 0;  // blank the window
    r.bh = CLEAR_ATTRIBUTE;
    r.dh = (uint8_t)(bda_byte(BDA_ROWS_MINUS_1) ? bda_byte(BDA_ROWS_MINUS_1) : DEFAULT_ROWS - 1);
    r.dl = (uint8_t)(bda_byte(BDA_COLUMNS) - 1);
    cpu_int(INT_VIDEO, r);
    r = Regs{};
    r.ah = VIDEO_SET_CURSOR;
    r.bh = bda_byte(BDA_ACTIVE_PAGE);
    cpu_int(INT_VIDEO, r);
    return 0;
}

}  // namespace

int main() {
    const char* words[3];
    int count = split_tail(words, 3);
    if (count >= 1 && (strcmp(words[0], "/D") == 0 || strcmp(words[0], "/d") == 0))
        return dump(count >= 2 ? words[1] : "");
    if (count == 1 && (strcmp(words[0], "/C") == 0 || strcmp(words[0], "/c") == 0)) return clear_screen();
    if (count != 2) {
        say("usage: FEEDER script folder | FEEDER /D folder | FEEDER /C\n");
        return 2;
    }
    set_folder(words[1]);
    return install(words[0]);
}

// Entered from the INT 16h hook at a stall, through feeder_stall_entry.
void feeder_write_at_stall() { write_captures("STALL.TXT"); }
