// The serial channel's set-up and teardown: the channel table, hooking and
// unhooking, line programming, break and the bounded waits.
#include <regex>
#include "tests/vsmodem/serial_fixture.h"

namespace {

using sim::uart_log;
using sim::uart_log_text;

struct SetPortCase {
    int16_t channel, base, irq;
    bool accepted;
};

class ComSetPort : public SerialTest, public ::testing::WithParamInterface<SetPortCase> {};

TEST_P(ComSetPort, AcceptsOnlyChannelBaseAndIrqInRange) {
    const SetPortCase& c = GetParam();
    com_set_port(c.channel, c.base, c.irq);
    int index = (c.channel >= 1 && c.channel <= 4) ? c.channel - 1 : 2;
    const int16_t old_base[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    const int16_t old_irq[] = {4, 3, 5, 7};
    EXPECT_EQ(com_base[index], c.accepted ? c.base : old_base[index]);
    EXPECT_EQ(com_irq[index], c.accepted ? c.irq : old_irq[index]);
}

INSTANTIATE_TEST_SUITE_P(Bounds, ComSetPort,
                         ::testing::Values(SetPortCase{3, 0x3E8, 4, true}, SetPortCase{3, 0x3E8, 8, false},
                                           SetPortCase{3, 0x3E8, 1, false}, SetPortCase{3, 0x3E8, 2, true},
                                           SetPortCase{3, 0x3E8, 7, true}, SetPortCase{3, 0xFF, 5, false},
                                           SetPortCase{3, 0x100, 5, true}, SetPortCase{3, 0x400, 5, true},
                                           SetPortCase{3, 0x401, 5, false}, SetPortCase{0, 0x300, 5, false},
                                           SetPortCase{5, 0x300, 5, false}, SetPortCase{1, 0x300, 2, true},
                                           SetPortCase{4, 0x2E8, 3, true}, SetPortCase{-1, 0x300, 5, false}));

// Open and close of each channel: the vector 8 + IRQ, only that IRQ's bit of
// the 8259 mask, and the UART registers in the order they are written. The
// close leaves the mask as the open found it, whether the IRQ was masked
// (B8h, FFh) or unmasked by another user sharing it (00h, its handler on the
// vector: the BIOS's default would mask the IRQ at the request that dropping
// OUT2 raises); on IRQ 2, the cascade of an AT, that keeps the second
// controller's interrupts going. DOS enables interrupts in its vector calls:
// a bit another program's handler clears meanwhile stays clear, at the open
// and after the close.
struct OpenCase {
    int16_t channel;
    int16_t set_base, set_irq;  // com_set_port first (0: not called)
    uint16_t base;
    uint8_t irq;
    uint8_t unmasked_meanwhile = 0;  // mask bits a handler clears while DOS sets a vector
};

class ComOpenClose : public SerialTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(ComOpenClose, HooksOnlyItsIrqAndPutsEverythingBack) {
    const OpenCase& c = GetParam();
    int com = c.channel;
    if (c.set_base) {
        com_set_port(c.channel, c.set_base, c.set_irq);
        sim::uart_place(com, c.base, c.irq);
    }
    uint8_t vector = (uint8_t)(8 + c.irq);
    FarAddr bios_default = vector_of(vector);
    FarAddr sharer = sim::foreign_handler_entry([](IntFrame&) { port_out8(PIC1_COMMAND, PIC_EOI); });
    sim::on_dos_call = [&](const Regs& r) {
        if (r.ah == DOS_FN_SET_VECTOR) port_out8(PIC1_DATA, (uint8_t)(port_in8(PIC1_DATA) & ~c.unmasked_meanwhile));
    };
    for (uint8_t start_mask : {(uint8_t)0xB8, (uint8_t)0x00, (uint8_t)0xFF}) {
        SCOPED_TRACE(start_mask);
        FarAddr before = start_mask ? bios_default : sharer;
        sim::memory[vector * 4] = (uint8_t)before.off;
        sim::memory[vector * 4 + 1] = (uint8_t)(before.off >> 8);
        sim::memory[vector * 4 + 2] = (uint8_t)before.seg;
        sim::memory[vector * 4 + 3] = (uint8_t)(before.seg >> 8);
        port_out8(PIC1_DATA, start_mask);
        uint8_t initial_mask = (uint8_t)(start_mask & ~c.unmasked_meanwhile);  // what the open finds after DOS
        uint8_t bit = (uint8_t)(1 << c.irq);
        port_out8((uint16_t)(c.base + UART_LCR), 0x5B);  // a frame, break on: open keeps the frame only
        uart_log[com - 1].clear();

        ASSERT_EQ(com_open(c.channel), 1);
        EXPECT_EQ(active_channel, c.channel);
        EXPECT_FALSE(same(vector_of(vector), before));
        EXPECT_TRUE(same(saved_vector, before));
        EXPECT_EQ(sim::pic_mask(), (uint8_t)(initial_mask & ~bit));
        // First the probe: IER written with 0 and read back, with FFh in
        // the scratch register between, and both given back. Then the FIFO
        // emptied, and left on as IIR shows it working (C0h), the frame kept
        // without break or DLAB before IER is written; IIR shows the
        // transmit-empty source that enabling it raised, and reads "nothing
        // pending" once OUT2 is on.
        std::string log = std::regex_replace(uart_log_text(uart_log[com - 1]), std::regex("R6=.."), "R6");
        EXPECT_EQ(log, "R1=00 R7=00 W1=00 W7=FF R1=00 W7=00 W1=00 W2=07 R2=C1 R3=5B W3=1B W1=03 R0=00 R2=C2 R5=60 R6 W4=0B R2=C1");
        sim::UartRegisters r = sim::uart_registers(com);
        EXPECT_EQ(r.ier, 0x03);
        EXPECT_EQ(r.mcr, 0x0B);
        EXPECT_EQ(r.lcr, 0x1B);

        for (int16_t keep : {1, 0}) {
            if (keep == 0) {
                ASSERT_EQ(com_open(c.channel), 1);
            }
            // A failed com_set_line leaves DLAB on; com_close(0) follows it.
            port_out8((uint16_t)(c.base + UART_LCR), keep ? 0x1B : 0x9B);
            com_close(keep);
            r = sim::uart_registers(com);
            EXPECT_TRUE(same(vector_of(vector), before));
            EXPECT_EQ(sim::pic_mask(), initial_mask);
            EXPECT_EQ(r.ier, 0x00);
            EXPECT_EQ(r.mcr, keep ? 0x0B : 0x00);
            EXPECT_EQ(r.lcr, 0x1B);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, ComOpenClose,
                         ::testing::Values(OpenCase{1, 0, 0, 0x3F8, 4}, OpenCase{2, 0, 0, 0x2F8, 3},
                                           OpenCase{3, 0, 0, 0x3E8, 5}, OpenCase{4, 0, 0, 0x2E8, 7},
                                           OpenCase{3, 0x3E8, 4, 0x3E8, 4}, OpenCase{2, 0x2E0, 2, 0x2E0, 2},
                                           OpenCase{1, 0, 0, 0x3F8, 4, 0x08}));  // IRQ 3 unmasked meanwhile

// com_set_port on the open channel changes the table only: the close puts
// back the vector and the mask bit of the IRQ that was hooked and lets go of
// the UART that was programmed; the next open takes the new port and IRQ.
TEST_F(SerialTest, SetPortWhileOpenTakesEffectAtTheNextOpen) {
    FarAddr irq4_before = vector_of(0x0C), irq3_before = vector_of(0x0B);
    sim::uart_place(2, 0x2F8, 3);
    ASSERT_EQ(com_open(1), 1);
    com_set_port(1, 0x2F8, 3);
    EXPECT_TRUE(same(vector_of(0x0B), irq3_before));
    com_close(0);
    EXPECT_TRUE(same(vector_of(0x0C), irq4_before));
    EXPECT_EQ(sim::pic_mask(), 0xB8);
    EXPECT_EQ(sim::uart_registers(1).mcr, 0x00);
    EXPECT_EQ(sim::uart_registers(1).ier, 0x00);
    ASSERT_EQ(com_open(1), 1);
    EXPECT_FALSE(same(vector_of(0x0B), irq3_before));
    EXPECT_TRUE(same(vector_of(0x0C), irq4_before));
    EXPECT_EQ(sim::uart_registers(2).mcr, 0x0B);
    com_close(0);
    EXPECT_TRUE(same(vector_of(0x0B), irq3_before));
    EXPECT_EQ(sim::pic_mask(), 0xB8);
}

// IRQ 2 on an AT is the slave's IRQ 9, handed on by the BIOS to vector 0Ah:
// the session unmasks IRQ 9 at the slave, works by interrupts, and puts the
// slave's mask back as it found it. A vector 0Ah left into a free block is
// shut off at IRQ 9 after the session, never at the master's IRQ 2, the
// cascade that the clock, the mouse and the hard disk need.
TEST_F(SerialTest, Irq2OnAnAtIsTheSlavesIrq9UnmaskedForTheSession) {
    RecordingPeer com2;
    com2.com = 2;
    sim::uart_place(2, 0x2F8, 2);
    sim::attach_line_peer(2, &com2);
    com_set_port(2, 0x2F8, 2);
    FarAddr bios_vector = vector_of(0x0A);
    struct Case {
        uint8_t slave_mask;
        bool dangling;
    };
    for (const Case& c : {Case{0xFF, false}, Case{0xBD, false}, Case{0xBD, true}}) {
        uint8_t slave_mask = c.slave_mask;
        SCOPED_TRACE(std::to_string(slave_mask) + (c.dangling ? ", vector 0Ah into a free block" : ""));
        if (c.dangling) {
            // The memory chain: DOS, the program's block, then everything free.
            sim::memory[0x0F00 * 16] = 'M', sim::memory[0x0F00 * 16 + 1] = 0x08, sim::memory[0x0F00 * 16 + 3] = 0xFE,
            sim::memory[0x0F00 * 16 + 4] = 0x01;
            sim::memory[0x10FF * 16] = 'M', sim::memory[0x10FF * 16 + 1] = (uint8_t)sim::SEG_PROGRAM_PSP,
            sim::memory[0x10FF * 16 + 2] = (uint8_t)(sim::SEG_PROGRAM_PSP >> 8), sim::memory[0x10FF * 16 + 3] = 0xFF;
            sim::memory[0x11FF * 16] = 'Z', sim::memory[0x11FF * 16 + 4] = 0x8E;
            sim::first_memory_block = 0x0F00;
            dos_set_vector(0x0A, FarAddr{0x0100, 0x2000});
        } else {
            dos_set_vector(0x0A, bios_vector);
        }
        port_out8(PIC2_DATA, slave_mask);
        com2.sent.clear();
        ASSERT_EQ(com_open(2), 1);
        ASSERT_EQ(com_set_line(9600, 8, 1, PARITY_NONE), 1);
        EXPECT_EQ(sim::pic_slave_mask(), (uint8_t)(slave_mask & ~0x02));
        for (char ch : std::string("ATZ\r")) ASSERT_EQ(com_putc((uint8_t)ch), 1);
        com2.send("OK\r\n");
        while (sim::uart_rx_pending(2)) sim::advance_us(100);
        sim::advance_us(10000);
        EXPECT_EQ(std::string(com2.sent.begin(), com2.sent.end()), "ATZ\r");
        EXPECT_EQ(received_text(), "OK\r\n");
        EXPECT_EQ(com_watchdog_rescues, 0) << "by interrupts";
        com_close(0);
        EXPECT_EQ(sim::pic_slave_mask(), (uint8_t)(slave_mask | (c.dangling ? 0x02 : 0)));
        EXPECT_EQ(sim::pic_mask(), 0xB8);
    }
    dos_set_vector(0x0A, bios_vector);
    sim::first_memory_block = 0;
    sim::attach_line_peer(2, nullptr);
}

TEST_F(SerialTest, OpenRefusesChannelsOutsideOneToFourAndTouchesNothing) {
    for (int16_t channel : {0, 5, -1}) {
        uint8_t mask = sim::pic_mask();
        EXPECT_EQ(com_open(channel), 0);
        EXPECT_EQ(sim::pic_mask(), mask);
        EXPECT_EQ(active_channel, 1);
        EXPECT_EQ(com_hooked, 0);
    }
    for (auto& log : uart_log) EXPECT_TRUE(log.empty());
}

TEST_F(SerialTest, OpenOnAnOpenChannelClosesItFirstSoTheFirstVectorComesBack) {
    FarAddr com1_before = vector_of(0x0C), com2_before = vector_of(0x0B);
    ASSERT_EQ(com_open(1), 1);
    ASSERT_EQ(com_open(1), 1);
    EXPECT_TRUE(same(saved_vector, com1_before));
    ASSERT_EQ(com_open(2), 1);  // another channel: the first is unhooked, its line kept
    EXPECT_TRUE(same(vector_of(0x0C), com1_before));
    EXPECT_EQ(sim::uart_registers(1).mcr, 0x0B);
    EXPECT_TRUE(same(saved_vector, com2_before));
    com_close(0);
    EXPECT_TRUE(same(vector_of(0x0B), com2_before));
    EXPECT_EQ(sim::pic_mask(), 0xB8);
    com_close(0);  // nothing open: nothing to put back
    EXPECT_TRUE(same(vector_of(0x0B), com2_before));
}

// A session on a channel that cannot send (no UART at its base, or a UART
// whose interrupts go to another IRQ than the one hooked) leaves bytes in
// the transmit ring. The next session, on a channel that works, sends its
// command whole and first: nothing of the old one goes ahead of it.
struct FailedSessionCase {
    int16_t channel, base, irq;
    bool uart_there;
};

class ComAfterAFailedSession : public SerialTest, public ::testing::WithParamInterface<FailedSessionCase> {};

TEST_P(ComAfterAFailedSession, NextCommandGoesOutWholeAndFirst) {
    const FailedSessionCase& c = GetParam();
    sim::us_per_tick_read = 50;  // the close's drain of 190 ticks passes quickly
    if (!c.uart_there) sim::uart_remove(c.channel);
    com_set_port(c.channel, c.base, c.irq);
    ASSERT_EQ(com_open(c.channel), 1);
    ASSERT_EQ(com_set_line(9600, 8, 1, PARITY_NONE), 1);
    for (char ch : std::string("ATS0=0 Q0 V1\r")) ASSERT_EQ(com_putc(ch), 1);
    sim::advance_us(50000);
    ASSERT_GT(tx_count, 0) << "the failed session leaves bytes queued";
    com_break();
    com_close(0);

    peer.sent.clear();
    com_set_port(1, 0x3F8, 4);
    open_line(9600);
    EXPECT_EQ(tx_count, 0);
    EXPECT_EQ(tx_idle, 1);
    for (char ch : std::string("ATDT5551234\r")) ASSERT_EQ(com_putc(ch), 1);
    settle(30000);
    EXPECT_EQ(std::string(peer.sent.begin(), peer.sent.end()), "ATDT5551234\r");
    EXPECT_EQ(tx_idle, 1);
    com_close(0);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, ComAfterAFailedSession,
    ::testing::Values(FailedSessionCase{1, 0x3F8, 2, true}),  // COM1 hooked on IRQ 2, interrupting on IRQ 4
    [](const ::testing::TestParamInfo<FailedSessionCase>& info) {
        return std::string(info.param.uart_there ? "WrongIrq" : "NoUart");
    });

struct LineCase {
    int32_t speed;
    int16_t data_bits, stop_bits, parity;
    int16_t result;
    const char* writes;  // the UART's log
};

class ComSetLine : public SerialTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ComSetLine, WritesDivisorThenFrame) {
    const LineCase& c = GetParam();
    ASSERT_EQ(com_open(1), 1);
    uart_log[0].clear();
    EXPECT_EQ(com_set_line(c.speed, c.data_bits, c.stop_bits, c.parity), c.result);
    EXPECT_EQ(uart_log_text(uart_log[0]), c.writes);
    com_close(0);
    EXPECT_EQ(sim::uart_registers(1).lcr & UART_LCR_DLAB, 0) << "com_close(0) clears DLAB";
}

INSTANTIATE_TEST_SUITE_P(
    SpeedsAndFrames, ComSetLine,
    ::testing::Values(
        LineCase{1200, 8, 1, PARITY_NONE, 1, "W3=80 W1=00 W0=60 W3=03"},
        LineCase{2400, 8, 1, PARITY_NONE, 1, "W3=80 W1=00 W0=30 W3=03"},
        LineCase{9600, 8, 1, PARITY_NONE, 1, "W3=80 W1=00 W0=0C W3=03"},
        LineCase{19200, 8, 1, PARITY_NONE, 1, "W3=80 W1=00 W0=06 W3=03"},
        LineCase{38400, 8, 1, PARITY_NONE, 1, "W3=80 W1=00 W0=03 W3=03"},
        LineCase{57600, 8, 1, PARITY_NONE, 1, "W3=80 W1=00 W0=02 W3=03"},
        LineCase{115200, 8, 1, PARITY_NONE, 1, "W3=80 W1=00 W0=01 W3=03"},
        LineCase{150, 8, 1, PARITY_NONE, 1, "W3=80 W1=03 W0=00 W3=03"},
        LineCase{33600, 8, 1, PARITY_NONE, 1, "W3=80 W1=00 W0=03 W3=03"},
        LineCase{56000, 8, 1, PARITY_NONE, 1, "W3=80 W1=00 W0=02 W3=03"},
        LineCase{149, 8, 1, PARITY_NONE, 0, ""}, LineCase{115201, 8, 1, PARITY_NONE, 0, ""},
        LineCase{-9600, 8, 1, PARITY_NONE, 0, ""},
        LineCase{9600, 5, 1, PARITY_NONE, 1, "W3=80 W1=00 W0=0C W3=00"},
        LineCase{9600, 6, 1, PARITY_NONE, 1, "W3=80 W1=00 W0=0C W3=01"},
        LineCase{9600, 7, 1, PARITY_NONE, 1, "W3=80 W1=00 W0=0C W3=02"},
        LineCase{9600, 9, 1, PARITY_NONE, 0, "W3=80 W1=00 W0=0C"},
        LineCase{9600, 4, 1, PARITY_NONE, 0, "W3=80 W1=00 W0=0C"},
        LineCase{9600, 8, 2, PARITY_NONE, 1, "W3=80 W1=00 W0=0C W3=07"},
        LineCase{9600, 8, 0, PARITY_NONE, 1, "W3=80 W1=00 W0=0C W3=03"},
        LineCase{19200, 7, 2, PARITY_EVEN, 1, "W3=80 W1=00 W0=06 W3=1E"},
        LineCase{9600, 8, 1, PARITY_ODD, 1, "W3=80 W1=00 W0=0C W3=0B"},
        LineCase{9600, 8, 1, PARITY_MARK, 1, "W3=80 W1=00 W0=0C W3=2B"},
        LineCase{9600, 8, 1, PARITY_SPACE, 1, "W3=80 W1=00 W0=0C W3=3B"},
        LineCase{9600, 8, 1, 105, 1, "W3=80 W1=00 W0=0C W3=0B"},
        LineCase{9600, 8, 1, 0, 1, "W3=80 W1=00 W0=0C W3=0B"}));

// Timing of com_break, for starts anywhere within a tick: LCR bit 6 held
// for 3 to 4 tick periods, then a quiet line as long.
TEST_F(SerialTest, BreakHoldsThreeToFourTicksThenAsLongQuiet) {
    sim::us_per_tick_read = 7;
    open_line();
    for (uint64_t phase : {0, 1000, 27000, 54000}) {
        SCOPED_TRACE(phase);
        sim::advance_ticks(1);
        sim::advance_us(phase);
        peer.controls.clear();
        uint64_t called = sim::now_us();
        com_break();
        uint64_t returned = sim::now_us();
        ASSERT_EQ(peer.controls.size(), 2u);
        EXPECT_TRUE(peer.controls[0].brk);
        EXPECT_FALSE(peer.controls[1].brk);
        uint64_t held = peer.controls[1].at - peer.controls[0].at;
        uint64_t quiet = returned - peer.controls[1].at;
        EXPECT_GE(held, 3 * sim::TICK_US);
        EXPECT_LE(held, 4 * sim::TICK_US + 100);
        EXPECT_GE(quiet, 3 * sim::TICK_US);
        EXPECT_LE(quiet, 4 * sim::TICK_US + 100);
        EXPECT_LE(peer.controls[0].at - called, 10u);
        EXPECT_EQ(sim::uart_registers(1).lcr, 0x03);
    }
    com_close(0);
}

// com_close with a transmitter that never finishes: the drain gives up after
// 190 ticks, the wire after 19 more, and the channel is closed anyway.
TEST_F(SerialTest, CloseWithAStuckTransmitterEndsAtItsLimits) {
    sim::us_per_tick_read = 50;
    FarAddr before = vector_of(0x0C);
    open_line();
    sim::UartQuirks stuck;
    stuck.transmitter_stuck = true;
    sim::uart_set_quirks(1, stuck);
    for (char c : std::string("ATZ\r")) ASSERT_EQ(com_putc(c), 1);
    sim::advance_us(1000);
    EXPECT_GT(tx_count, 0);
    uint32_t start = ticks_now();
    com_close(0);
    uint32_t took = ticks_now() - start;
    EXPECT_GE(took, 190u + 19u);
    EXPECT_LE(took, 190u + 19u + 3u);
    EXPECT_TRUE(same(vector_of(0x0C), before));
    EXPECT_EQ(sim::uart_registers(1).mcr, 0);
}

// A channel whose base has no UART (its ports read FFh) is not opened, and
// nothing is hooked. The channel at the next base opens
// as before, while one is open already too.
TEST_F(SerialTest, ChannelWithNoUartIsNotOpened) {
    sim::uart_remove(2);
    FarAddr com2_before = vector_of(0x0B);
    struct Case {
        bool other_open;
        bool bus_hold;  // the 0 written to IER reads back from nothing there
    };
    for (Case c : {Case{false, true}, Case{false, false}, Case{true, false}}) {
        bool other_open = c.other_open;
        sim::bus_hold = c.bus_hold;
        SCOPED_TRACE(testing::Message() << other_open << c.bus_hold);
        if (other_open) {
            ASSERT_EQ(com_open(1), 1);
        }
        FarAddr com1_vector = vector_of(0x0C);
        uint8_t mask = sim::pic_mask();
        EXPECT_EQ(com_open(2), 0);
        EXPECT_TRUE(same(vector_of(0x0B), com2_before));
        EXPECT_TRUE(same(vector_of(0x0C), com1_vector));
        EXPECT_EQ(sim::pic_mask(), mask);
        EXPECT_EQ(com_hooked, other_open ? 1 : 0);
        EXPECT_EQ(active_channel, 1);
    }
    com_close(0);
    sim::uart_place(2, 0x2F8, 3);
    EXPECT_EQ(com_open(2), 1);
    com_close(0);
}

// The clock goes on across midnight: a wait that spans the BIOS count's
// return to 0 ends at its limit, and DOS still finds the midnight flag.
TEST_F(SerialTest, WaitAcrossMidnightEndsAtItsLimit) {
    sim::us_per_tick_read = 200;
    for (uint32_t before_midnight : {1u, 40u, 94u}) {
        SCOPED_TRACE(before_midnight);
        sim::set_ticks(sim::TICKS_PER_DAY - before_midnight);
        sim::memory[sim::linear(SEG_BDA, BDA_MIDNIGHT)] = 0;
        tx_idle = 0;
        tx_count = COM_RING_SIZE;  // full, and nothing is hooked to empty it
        uint64_t called = sim::now_us();
        uint32_t start = ticks_now();
        EXPECT_EQ(com_putc('x'), 0);
        EXPECT_EQ(ticks_now() - start, 96u);
        uint64_t took = sim::now_us() - called;
        EXPECT_GE(took, 95 * sim::TICK_US);
        EXPECT_LE(took, 96 * sim::TICK_US + 1000);
        EXPECT_EQ(sim::memory[sim::linear(SEG_BDA, BDA_MIDNIGHT)], 1);
        EXPECT_LT(sim::ticks(), 100u);
    }
}

}  // namespace
