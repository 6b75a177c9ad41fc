#include "tools/vsiege/standin.h"
#include <string.h>
#include "platform/bda.h"
#include "platform/bios_services.h"
#include "platform/dos.h"
#include "platform/exec_return.h"
#include "platform/fmt.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/uart.h"

namespace {

enum : uint8_t {
    LCR_FRAME = 0x3F,      // word length, stop bits, parity, break: 8N1 is 03h
    FRAME_8N1 = 0x03,
};

enum : uint32_t {
    DEFAULT_LIMIT_TICKS = 546,
    RESEND_TICKS = 9,        // the line goes out again every half second
    LINGER_TICKS = 36,       // and for two seconds after the far side's line came
    THR_WAIT_TICKS = 2,
};

enum : uint8_t { KEY_ESC_CHAR = 27, BAD_SIGNATURE = '?' };

constexpr uint16_t TEXT = 128;

struct Plan {
    char send[TEXT];
    char expect[TEXT];
    uint32_t limit;
    int16_t carrier;  // 1: DCD; 2: DSR, the far side's DTR on a null-modem cable
    bool resident;
    bool guards;
    bool dump;
    int16_t mode;  // -1: none
    uint8_t exit_code;
    int16_t irq_ier;     // -1: the IRQ vector left alone
    bool tick;
    bool dos;
    int16_t mask;        // -1: none
    int16_t page;        // -1: none
    int32_t cursor;      // -1: none
    int16_t border;      // -1: none
    int32_t parent;      // -1: none; 0 frees the parent's block
    bool header;
    int16_t drive;       // -1: none
    char directory[TEXT];
    int16_t slave;       // -1: none
    bool speaker;
    bool oneshot;
    uint16_t rate;       // 0: none; else PIT channel 0 in mode 3 with this count
    int16_t vesa;        // -1: none
    bool text;
    bool tsr;
    bool freed;
    int32_t xms;         // -1: none
    bool xms_fill;
    bool timer;
};

uint16_t base;
int16_t irq;

// The position of needle in text, or null (the DOS run-time has no strstr).
const char* find(const char* text, const char* needle) {
    uint16_t n = (uint16_t)strlen(needle);
    for (; *text; ++text)
        if (strncmp(text, needle, n) == 0) return text;
    return n == 0 ? text : nullptr;
}

void append(char* text, const char* more) {
    uint16_t used = (uint16_t)strlen(text);
    str_format(text + used, (uint16_t)(TEXT - used), "%s", more);
}

uint32_t ticks() { return bda_dword(BDA_TICKS); }
uint8_t uart(uint16_t reg) { return port_in8((uint16_t)(base + reg)); }

void uart_send(uint8_t c) {
    uint32_t start = ticks();
    while (!(uart(UART_LSR) & UART_LSR_THRE) && ticks() - start < THR_WAIT_TICKS) {
    }
    port_out8((uint16_t)(base + UART_THR), c);
}

// A keystroke if one waits (INT 16h AH=01h, then AH=00h to take it), else -1.
int16_t poll_key() {
    Regs r{};
    r.ah = KEYBOARD_PEEK;
    cpu_int(INT_KEYBOARD, r);
    if (r.flags & CPU_FLAG_ZERO) return -1;
    r = Regs{};
    r.ah = KEYBOARD_READ;
    cpu_int(INT_KEYBOARD, r);
    return r.al;
}

// " PORTX 3F8,4 NOCTS DUEL": the base and IRQ after PORTX.
bool parse_tail(const char* tail) {
    const char* p = find(tail, "PORTX ");
    if (!p) return false;
    p += 6;
    base = 0;
    int digits = 0;
    for (;; ++p, ++digits) {
        char c = *p;
        if (c >= '0' && c <= '9') base = (uint16_t)(base * 16 + (c - '0'));
        else if (c >= 'A' && c <= 'F') base = (uint16_t)(base * 16 + (c - 'A' + 10));
        else break;
    }
    if (digits == 0 || *p != ',') return false;
    irq = 0;
    for (++p; *p >= '0' && *p <= '9'; ++p) irq = (int16_t)(irq * 10 + (*p - '0'));
    return true;
}

uint32_t decimal(const char* p) {
    uint32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + (uint32_t)(*p - '0');
    return v;
}

// Reads VSIEGE.INI; false when there is none.
bool read_plan(Plan& plan) {
    plan = Plan{};
    plan.limit = DEFAULT_LIMIT_TICKS;
    plan.mode = plan.irq_ier = plan.mask = plan.page = plan.border = -1;
    plan.cursor = plan.parent = plan.xms = -1;
    plan.drive = plan.slave = plan.vesa = -1;
    int16_t h = dos_open("VSIEGE.INI", DOS_OPEN_READ);
    if (h < 0) return false;
    static char text[1024];
    int32_t n = dos_read(h, text, sizeof text - 1);
    dos_close(h);
    text[n > 0 ? n : 0] = '\0';
    for (char* line = text; *line;) {
        char* end = line;
        while (*end && *end != '\r' && *end != '\n') ++end;
        char* next = *end ? end + 1 : end;
        *end = '\0';
        char* value = strchr(line, ' ');
        if (value) {
            *value++ = '\0';
            if (!strcmp(line, "send")) str_format(plan.send, TEXT, "%s", value);
            else if (!strcmp(line, "expect")) str_format(plan.expect, TEXT, "%s", value);
            else if (!strcmp(line, "limit")) plan.limit = decimal(value);
            else if (!strcmp(line, "carrier")) plan.carrier = (int16_t)decimal(value);
            else if (!strcmp(line, "resident")) plan.resident = decimal(value) != 0;
            else if (!strcmp(line, "guards")) plan.guards = decimal(value) != 0;
            else if (!strcmp(line, "dump")) plan.dump = decimal(value) != 0;
            else if (!strcmp(line, "mode")) plan.mode = (int16_t)decimal(value);
            else if (!strcmp(line, "exit")) plan.exit_code = (uint8_t)decimal(value);
            else if (!strcmp(line, "irq")) plan.irq_ier = (int16_t)decimal(value);
            else if (!strcmp(line, "tick")) plan.tick = decimal(value) != 0;
            else if (!strcmp(line, "dos")) plan.dos = decimal(value) != 0;
            else if (!strcmp(line, "mask")) plan.mask = (int16_t)decimal(value);
            else if (!strcmp(line, "page")) plan.page = (int16_t)decimal(value);
            else if (!strcmp(line, "cursor")) plan.cursor = (int32_t)decimal(value);
            else if (!strcmp(line, "border")) plan.border = (int16_t)decimal(value);
            else if (!strcmp(line, "parent")) plan.parent = (int32_t)decimal(value);
            else if (!strcmp(line, "header")) plan.header = decimal(value) != 0;
            else if (!strcmp(line, "drive")) plan.drive = (int16_t)decimal(value);
            else if (!strcmp(line, "cd")) str_format(plan.directory, TEXT, "%s", value);
            else if (!strcmp(line, "slave")) plan.slave = (int16_t)decimal(value);
            else if (!strcmp(line, "speaker")) plan.speaker = decimal(value) != 0;
            else if (!strcmp(line, "oneshot")) plan.oneshot = decimal(value) != 0;
            else if (!strcmp(line, "rate")) plan.rate = (uint16_t)decimal(value);
            else if (!strcmp(line, "vesa")) plan.vesa = (int16_t)decimal(value);
            else if (!strcmp(line, "text")) plan.text = decimal(value) != 0;
            else if (!strcmp(line, "tsr")) plan.tsr = decimal(value) != 0;
            else if (!strcmp(line, "freed")) plan.freed = decimal(value) != 0;
            else if (!strcmp(line, "xms")) plan.xms = (int32_t)decimal(value);
            else if (!strcmp(line, "xmsfill")) plan.xms_fill = decimal(value) != 0;
            else if (!strcmp(line, "timer")) plan.timer = decimal(value) != 0;
        }
        line = next;
    }
    return true;
}

uint16_t own_psp() {
    Regs p{};
    p.ah = DOS_FN_GET_PSP;
    cpu_int(INT_DOS, p);
    return p.bx;
}

// Paragraphs of the memory blocks owned by the program that started us
// (its program block, environment and any other blocks), from the DOS
// memory chain; -1 where DOS does not give the chain.
int32_t parent_paragraphs() {
    uint16_t mcb = exec_first_memory_block();
    if (!mcb) return -1;
    uint16_t parent = far_peek16(own_psp(), PSP_PARENT);
    int32_t total = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        uint8_t kind = far_peek8(mcb, 0);
        if (kind != 'M' && kind != 'Z') return -1;
        uint16_t owner = far_peek16(mcb, 1), size = far_peek16(mcb, 3);
        if (owner == parent) total += size + 1;  // the block and its header
        if (kind == 'Z') break;
        mcb = (uint16_t)(mcb + size + 1);
    }
    return total;
}

// End and stay resident (function 31h) with our own 64 KB segment, as a
// program that stays resident does: the block right above the launcher stays
// taken, and the memory above it is free again for what runs next.
void stay_resident(uint8_t code) {
    constexpr uint16_t KEEP_PARAGRAPHS = 0x1000;
    uint16_t psp = own_psp();
    uint16_t block = (uint16_t)(far_peek16(psp, PSP_MEMORY_END) - psp);
    Regs r{};
    r.ah = DOS_FN_KEEP;
    r.al = code;
    r.dx = block < KEEP_PARAGRAPHS ? block : KEEP_PARAGRAPHS;
    cpu_int(INT_DOS, r);
}

// Calls the Ctrl-C and critical-error handlers we inherited (INT 23h, then
// INT 24h for a read error on drive A:, "drive not ready", with "fail"
// allowed), as DOS would call them while we run; text: what INT 24h answered
// in AL, in hex. A Ctrl-C handler that ends the program does not return here.
void call_guards(char* text, uint16_t size) {
    Regs r{};
    cpu_int(INT_DOS_CTRL_C, r);
    r = Regs{};
    r.ah = 0x08;    // disk, read, fail allowed
    r.al = 0;       // drive A:
    r.di = 0x0002;  // drive not ready
    cpu_int(INT_DOS_CRITICAL, r);
    str_format(text, size, "int23 returned, int24 AL=%02X", r.al);
}

// The first 4 KB (at most) of the memory block of the program that started
// us, from its PSP on, into VSIEGE.MEM: what it keeps in memory while we run.
void dump_parent() {
    constexpr uint16_t MOST_PARAGRAPHS = 0x100, CHUNK = 512;
    uint16_t parent = far_peek16(own_psp(), PSP_PARENT);
    uint16_t paragraphs = far_peek16((uint16_t)(parent - 1), 3);  // its memory block's header
    if (paragraphs > MOST_PARAGRAPHS) paragraphs = MOST_PARAGRAPHS;
    int16_t h = dos_create("VSIEGE.MEM", DOS_ATTR_NORMAL);
    if (h < 0) return;
    static uint8_t chunk[CHUNK];
    for (uint32_t at = 0; at < (uint32_t)paragraphs * 16; at += CHUNK) {
        far_read(parent, (uint16_t)at, chunk, CHUNK);
        dos_write(h, chunk, CHUNK);
    }
    dos_close(h);
}

// Handlers in our own memory, for the vectors a careless game leaves
// pointing there after its end.
uint8_t irq_handler[] = {
    0x50,              // push ax
    0xB0, PIC_EOI,     // mov al, 20h
    0xE6, PIC1_COMMAND,  // out 20h, al
    0x58,              // pop ax
    0xCF,              // iret
};
uint8_t tick_handler[] = {0xCF};  // iret
uint8_t dos_handler[] = {0xEA, 0, 0, 0, 0};  // jmp far to the vector found (filled in)

FarAddr own(const uint8_t* code) { return FarAddr{(uint16_t)(uintptr_t)code, cpu_data_segment()}; }

void video(uint8_t function, uint8_t al, uint16_t cx, uint8_t bh = 0) {
    Regs r{};
    r.ah = function;
    r.al = al;
    r.cx = cx;
    r.bh = bh;
    cpu_int(INT_VIDEO, r);
}

// The parent's block resized to `paragraphs`, or freed with 0.
void change_parent_block(uint16_t paragraphs) {
    Regs r{};
    r.ah = paragraphs ? DOS_FN_RESIZE : DOS_FN_FREE;
    r.es = far_peek16(own_psp(), PSP_PARENT);
    r.bx = paragraphs;
    cpu_int(INT_DOS, r);
}

// Overwrites the signature of the block right above ours (the DOS build
// has shrunk its block at the start: the rest of what DOS gave is free there).
void break_header() {
    uint16_t psp = own_psp();
    uint16_t size = far_peek16((uint16_t)(psp - 1), MCB_SIZE);
    far_poke8((uint16_t)(psp + size), 0, BAD_SIGNATURE);
}

// The resident program's code, copied to the start of its block: INT 2Fh
// AX=D7A0h answers AL=FFh, everything else goes on to the handler found.
enum : uint16_t { TSR_CHAIN_ADDRESS = 9, TSR_PARAGRAPHS = 2 };
uint8_t tsr_code[] = {
    0x3D, 0xA0, 0xD7,  // cmp ax, D7A0h
    0x75, 0x03,        // jne chain
    0xB0, 0xFF,        // mov al, FFh
    0xCF,              // iret
    0xEA, 0, 0, 0, 0,  // chain: jmp far to the handler found (filled in)
};

// A block that owns itself (as a resident program's PSP block does, so that
// DOS does not free it when we end), hooked on INT 2Fh.
void leave_resident_program() {
    uint16_t block = dos_alloc(TSR_PARAGRAPHS);
    if (!block) return;
    far_poke16((uint16_t)(block - 1), 1, block);  // the owner: itself
    FarAddr old = dos_get_vector(INT_MULTIPLEX);
    memcpy(&tsr_code[TSR_CHAIN_ADDRESS], &old.off, 2);
    memcpy(&tsr_code[TSR_CHAIN_ADDRESS + 2], &old.seg, 2);
    far_write(block, 0, tsr_code, sizeof tsr_code);
    dos_set_vector(INT_MULTIPLEX, FarAddr{0, block});
}

// INT 09h and INT 10h hooked to handlers in a block of their own (each a
// jump on to the handler found), and the block freed: the vectors point into
// free memory, where the handlers work only until the memory is used again.
void leave_hooks_in_freed_memory() {
    constexpr uint8_t JUMP_SIZE = 5;
    const uint8_t hooked[] = {PIC_IRQ_BASE_VECTOR + 1, INT_VIDEO};  // IRQ 1, the keyboard; video
    uint16_t block = dos_alloc(1);
    if (!block) return;
    cpu_cli();
    for (uint16_t i = 0; i < sizeof hooked; ++i) {
        FarAddr old = dos_get_vector(hooked[i]);
        uint8_t jump[JUMP_SIZE] = {0xEA, (uint8_t)old.off, (uint8_t)(old.off >> 8), (uint8_t)old.seg,
                                   (uint8_t)(old.seg >> 8)};  // jmp far
        far_write(block, (uint16_t)(i * JUMP_SIZE), jump, JUMP_SIZE);
        dos_set_vector(hooked[i], FarAddr{(uint16_t)(i * JUMP_SIZE), block});
    }
    cpu_sti();
    dos_free(block);
}

// The VGA registers a game may leave set in text mode.
enum : uint16_t {
    VGA_SEQ_INDEX = 0x3C4,
    VGA_DAC_WRITE = 0x3C8,
    VGA_DAC_DATA = 0x3C9,
    VGA_CRTC_INDEX = 0x3D4,
};
enum : uint8_t {
    SEQ_CLOCKING = 0x01,
    SEQ_SCREEN_OFF = 0x20,
    CRTC_START_HIGH = 0x0C,
    CRTC_START_LOW = 0x0D,
    VIDEO_FONT_USER = 0x10,  // AH=11h AL=10h: a font from ES:BP
    VIDEO_BLINK = 0x03,      // AH=10h AL=03h BL=0: intensity instead of blink
    ALT_PALETTE_LOADING = 0x31,
    FONT_HEIGHT = 16,
};

void leave_text_mode_state() {
    port_out8(VGA_DAC_WRITE, 0);
    for (uint16_t i = 0; i < 256 * 3; ++i) port_out8(VGA_DAC_DATA, 0);
    Regs r{};
    r.ah = 0x12;
    r.bl = ALT_PALETTE_LOADING;
    r.al = 1;  // off
    cpu_int(INT_VIDEO, r);
    // Every character a checkerboard.
    static uint8_t font[256 * FONT_HEIGHT];
    for (uint16_t i = 0; i < sizeof font; ++i) font[i] = (i & 1) ? 0xAA : 0x55;
    r = Regs{};
    r.ah = VIDEO_CHARACTER_SET;
    r.al = VIDEO_FONT_USER;
    r.bh = FONT_HEIGHT;
    r.cx = 256;
    r.es = cpu_data_segment();
    r.bp = (uint16_t)(uintptr_t)font;
    cpu_int(INT_VIDEO, r);
    r = Regs{};
    r.ah = VIDEO_PALETTE;
    r.al = VIDEO_BLINK;
    r.bl = 0;
    cpu_int(INT_VIDEO, r);
    port_out8(VGA_CRTC_INDEX, CRTC_START_HIGH);
    port_out8(VGA_CRTC_INDEX + 1, 0x02);
    port_out8(VGA_CRTC_INDEX, CRTC_START_LOW);
    port_out8(VGA_CRTC_INDEX + 1, 0x80);
    port_out8(VGA_SEQ_INDEX, SEQ_CLOCKING);
    port_out8(VGA_SEQ_INDEX + 1, (uint8_t)(port_in8(VGA_SEQ_INDEX + 1) | SEQ_SCREEN_OFF));
}

// The end from inside our own timer handler: INT 21h AH=4Ch with IRQ 0 in
// service, no end of interrupt sent.
uint8_t exit_in_timer[] = {
    0xB8, 0x00, 0x4C,  // mov ax, 4C00h (AL: the exit code, filled in)
    0xCD, 0x21,        // int 21h
};

[[noreturn]] void end_in_timer_handler(uint8_t code) {
    exit_in_timer[1] = code;
    dos_set_vector(PIC_IRQ_BASE_VECTOR, FarAddr{(uint16_t)(uintptr_t)exit_in_timer, cpu_data_segment()});
    port_out8(PIC1_DATA, (uint8_t)(port_in8(PIC1_DATA) & ~1u));
    cpu_sti();
    for (;;) {
    }
}

void change_directory(const Plan& plan) {
    if (plan.drive >= 0) {
        Regs r{};
        r.ah = DOS_FN_SELECT_DRIVE;
        r.dl = (uint8_t)plan.drive;
        cpu_int(INT_DOS, r);
    }
    if (plan.directory[0]) {
        Regs r{};
        r.ah = DOS_FN_CHANGE_DIRECTORY;
        cpu_int_ptr(INT_DOS, r, NearBuffer{plan.directory, (uint16_t)(strlen(plan.directory) + 1), BUFFER_IN});
    }
}

// What the plan says to leave behind, just before the end.
void leave_behind(const Plan& plan) {
    change_directory(plan);
    if (plan.slave >= 0) port_out8(PIC2_DATA, (uint8_t)plan.slave);
    if (plan.speaker) port_out8(PORT_SYSTEM_CONTROL, (uint8_t)(port_in8(PORT_SYSTEM_CONTROL) | SYSTEM_SPEAKER_BITS));
    if (plan.oneshot) {
        cpu_cli();
        port_out8(PIT_COMMAND, PIT_SELECT_CHANNEL0 | PIT_ACCESS_LOW_HIGH);  // mode 0
        port_out8(PIT_CHANNEL0, 0x00);
        port_out8(PIT_CHANNEL0, 0x10);
        cpu_sti();
    }
    if (plan.rate) {
        cpu_cli();
        port_out8(PIT_COMMAND, PIT_SELECT_CHANNEL0 | PIT_ACCESS_LOW_HIGH | PIT_MODE_SQUARE);
        port_out8(PIT_CHANNEL0, (uint8_t)plan.rate);
        port_out8(PIT_CHANNEL0, (uint8_t)(plan.rate >> 8));
        cpu_sti();
    }
    if (plan.vesa >= 0) {
        Regs r{};
        r.ax = 0x4F02;
        r.bx = (uint16_t)plan.vesa;
        cpu_int(INT_VIDEO, r);
    }
    if (plan.text) leave_text_mode_state();
    if (plan.tsr) leave_resident_program();
    if (plan.freed) leave_hooks_in_freed_memory();
    if (plan.xms >= 0) standin_free_parent_xms((uint16_t)plan.xms, plan.xms_fill);
    if (plan.irq_ier >= 0 && irq >= 0 && irq < 8) {
        dos_set_vector((uint8_t)(PIC_IRQ_BASE_VECTOR + irq), own(irq_handler));
        uint16_t lcr = (uint16_t)(base + UART_LCR);
        port_out8(lcr, (uint8_t)(port_in8(lcr) & ~UART_LCR_DLAB));
        port_out8((uint16_t)(base + UART_IER), (uint8_t)plan.irq_ier);
        port_out8((uint16_t)(base + UART_MCR), (uint8_t)(uart(UART_MCR) | UART_MCR_OUT2));
        port_out8(PIC1_DATA, (uint8_t)(port_in8(PIC1_DATA) & ~(1u << irq)));
    }
    if (plan.tick) dos_set_vector(INT_TIMER_TICK, own(tick_handler));
    if (plan.dos) {
        FarAddr dos = dos_get_vector(INT_DOS);
        memcpy(&dos_handler[1], &dos.off, 2);
        memcpy(&dos_handler[3], &dos.seg, 2);
        dos_set_vector(INT_DOS, own(dos_handler));
    }
    if (plan.mask >= 0) port_out8(PIC1_DATA, (uint8_t)plan.mask);
    if (plan.page >= 0) video(VIDEO_SET_PAGE, (uint8_t)plan.page, 0);
    if (plan.cursor >= 0) video(VIDEO_CURSOR_SHAPE, 0, (uint16_t)plan.cursor);
    if (plan.border >= 0) video(VIDEO_PALETTE, VIDEO_BORDER_SET, 0, (uint8_t)plan.border);
    if (plan.parent >= 0) change_parent_block((uint16_t)plan.parent);
    if (plan.header) break_header();
}

void log_text(int16_t h, const char* key, const char* value) {
    char line[TEXT + 32];
    str_format(line, sizeof line, "%s %s\r\n", key, value);
    dos_write(h, line, (uint16_t)strlen(line));
}

void log_number(int16_t h, const char* key, int32_t value) {
    char text[16];
    str_format(text, sizeof text, "%ld", (long)value);
    log_text(h, key, text);
}

uint8_t scripted(const char* tail, const Plan& plan) {
    char checks[TEXT] = "";
    uint8_t pic = port_in8(PIC1_DATA);  // the 8259 mask the launcher left
    uint8_t mcr = uart(UART_MCR), lcr = uart(UART_LCR), ier = uart(UART_IER), msr = uart(UART_MSR);
    port_out8((uint16_t)(base + UART_LCR), (uint8_t)(lcr | UART_LCR_DLAB));
    uint16_t divisor = (uint16_t)(uart(UART_DLL) | uart(UART_DLM) << 8);
    port_out8((uint16_t)(base + UART_LCR), lcr);
    if ((mcr & (UART_MCR_DTR | UART_MCR_RTS)) != (UART_MCR_DTR | UART_MCR_RTS)) append(checks, " dtr-rts-down");
    if ((lcr & LCR_FRAME) != FRAME_8N1) append(checks, " frame");
    if (ier != 0) append(checks, " interrupts-on");
    // The line that tells the far side is there: DCD from a modem, DSR on a cable.
    uint8_t carrier_line = plan.carrier == 2 ? UART_MSR_DSR : UART_MSR_DCD;
    if (!(msr & carrier_line)) append(checks, " no-carrier");

    // Exchange: send our line until the far side's has come, and a while after.
    static char received[TEXT];
    static char first[TEXT];  // the first line received, bytes not printable as \xHH
    static char outgoing[TEXT + 2];
    uint16_t out_at = 0, out_length = 0;
    uint16_t got = 0, first_length = 0;
    bool first_done = false;
    bool have = plan.expect[0] == '\0';
    uint32_t start = ticks(), last_send = 0, have_at = 0;
    bool sent_once = false;
    for (;;) {
        uint32_t now = ticks() - start;
        // The line goes out a byte at a time between reads, as an
        // interrupt-driven game's would: a byte that comes while it is sent
        // is not lost.
        if (plan.send[0] && out_at == out_length && (!sent_once || now - last_send >= RESEND_TICKS) &&
            (!have || now - have_at < LINGER_TICKS)) {
            out_length = (uint16_t)str_format(outgoing, sizeof outgoing, "%s\r", plan.send);
            out_at = 0;
            last_send = now;
            sent_once = true;
        }
        if (out_at < out_length && (uart(UART_LSR) & UART_LSR_THRE))
            port_out8((uint16_t)(base + UART_THR), (uint8_t)outgoing[out_at++]);
        if (uart(UART_LSR) & UART_LSR_DR) {
            uint8_t c = uart(UART_RBR);
            if (!first_done && (c == '\r' || c == '\n')) first_done = first_length > 0;
            else if (!first_done && first_length + 5 < TEXT) {
                if (c >= ' ' && c < 0x7F && c != '\\') first[first_length++] = (char)c;
                else first_length = (uint16_t)(first_length + str_format(first + first_length, 5, "\\x%02X", c));
            }
            if (!have) {
                if (c == '\r' || c == '\n') {
                    received[got] = '\0';
                    if (find(received, plan.expect)) {
                        have = true;
                        have_at = now;
                    }
                    got = 0;
                } else if (got + 1 < TEXT) {
                    received[got++] = (char)c;
                }
            }
        }
        if (have && (!plan.send[0] || now - have_at >= LINGER_TICKS)) break;
        if (now > plan.limit) break;
    }
    static char guards[TEXT];
    if (plan.guards) call_guards(guards, sizeof guards);
    if (plan.dump) dump_parent();
    bool carrier_lost = false;
    if (plan.carrier) {
        while (ticks() - start <= plan.limit)
            if (!(uart(UART_MSR) & carrier_line)) {
                carrier_lost = true;
                break;
            }
    }

    int16_t h = dos_create("VSIEGE.LOG", DOS_ATTR_NORMAL);
    if (h >= 0) {
        static char env[TEXT];
        if (!dos_env_value("VSTEST", env, sizeof env)) env[0] = '\0';
        char uart_text[64];
        str_format(uart_text, sizeof uart_text, "%02X %02X %02X %04X %02X", mcr, lcr, ier, divisor, msr);
        log_text(h, "tail", tail);
        log_text(h, "uart", uart_text);
        log_text(h, "checks", checks[0] ? checks + 1 : "ok");
        str_format(uart_text, sizeof uart_text, "%02X", pic);
        log_text(h, "pic", uart_text);
        log_text(h, "env", env);
        log_text(h, "received", have && plan.expect[0] ? plan.expect : "none");
        log_text(h, "first", first_length ? first : "none");
        log_text(h, "carrier", !plan.carrier ? "not-watched" : carrier_lost ? "lost" : "kept");
        log_number(h, "free", dos_largest_free());
        log_number(h, "parent", parent_paragraphs());
        if (plan.guards) log_text(h, "guards", guards);
        log_number(h, "started", (int32_t)start);
        log_number(h, "exit", plan.exit_code);
        dos_close(h);
    }
    if (plan.mode >= 0) {
        Regs r{};
        r.al = (uint8_t)plan.mode;  // AH=00h: set video mode
        cpu_int(INT_VIDEO, r);
    }
    leave_behind(plan);
    if (plan.resident) stay_resident(plan.exit_code);
    if (plan.timer) end_in_timer_handler(plan.exit_code);
    return plan.exit_code;
}

// The live line on the screen until ESC.
uint8_t interactive() {
    char text[TEXT];
    str_format(text, sizeof text,
               "\nVector Siege stand-in on port %03X IRQ %d: the far side's bytes show here,\n"
               "the keys you type are sent. ESC ends.\n\n", (unsigned)base, (int)irq);
    stdout_puts(text);
    bool carrier = uart(UART_MSR) & UART_MSR_DCD;
    for (;;) {
        if (uart(UART_LSR) & UART_LSR_DR) {
            char c = (char)uart(UART_RBR);
            dos_write_stdout(&c, 1);
            if (c == '\r') dos_write_stdout("\n", 1);
        }
        int16_t key = poll_key();
        if (key == KEY_ESC_CHAR) break;
        if (key > 0) {
            uart_send((uint8_t)key);
            char c = (char)key;
            dos_write_stdout(&c, 1);
            if (c == '\r') dos_write_stdout("\n", 1);
        }
        bool now = uart(UART_MSR) & UART_MSR_DCD;
        if (carrier && !now) stdout_puts("\n[carrier lost]\n");
        if (!carrier && now) stdout_puts("\n[carrier]\n");
        carrier = now;
    }
    stdout_puts("\n");
    return 0;
}

}  // namespace

uint8_t standin_game(const char* tail) {
    if (!parse_tail(tail)) {
        stdout_puts("VSIEGE stand-in: no PORTX base,irq on the command line\n");
        return 2;
    }
    Plan plan;
    if (read_plan(plan)) return scripted(tail, plan);
    return interactive();
}
