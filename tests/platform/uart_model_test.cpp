// The simulated UART and 8259: the chip's rules that a driver's mistakes
// would run into, checked through ports as a program sees them.
#include <gtest/gtest.h>
#include <vector>
#include "platform/bda.h"
#include "platform/cpu.h"
#include "platform/host/sim.h"
#include "platform/host/uart.h"
#include "platform/pic.h"
#include "platform/uart.h"

namespace {

constexpr uint16_t COM1 = 0x3F8;

struct Wire : sim::LinePeer {
    std::vector<uint8_t> got;
    void from_uart(uint8_t byte) override { got.push_back(byte); }
};

class UartModel : public ::testing::Test {
protected:
    Wire wire;
    void SetUp() override {
        sim::reset();
        sim::attach_line_peer(1, &wire);
        port_out8(COM1 + UART_LCR, UART_LCR_DLAB);
        port_out8(COM1 + UART_DLL, 12);  // 9600 bps: 1041 us a character of 10 bits
        port_out8(COM1 + UART_DLM, 0);
        port_out8(COM1 + UART_LCR, 0x03);
    }
    void TearDown() override { sim::attach_line_peer(1, nullptr); }
    static uint8_t in(uint16_t offset) { return port_in8((uint16_t)(COM1 + offset)); }
    static void out(uint16_t offset, uint8_t value) { port_out8((uint16_t)(COM1 + offset), value); }
};

TEST_F(UartModel, ReceiverHoldsOneByteAndOverrunsWhenNotRead) {
    const uint8_t bytes[] = {'a', 'b'};
    sim::line_to_uart(1, bytes, 2);
    sim::advance_us(1000);
    EXPECT_EQ(in(UART_LSR) & UART_LSR_DR, 0) << "not complete before its character time";
    sim::advance_us(100);
    EXPECT_EQ(in(UART_LSR), UART_LSR_DR | UART_LSR_THRE | UART_LSR_TEMT);
    sim::advance_us(1100);
    EXPECT_EQ(in(UART_LSR), UART_LSR_DR | UART_LSR_OE | UART_LSR_THRE | UART_LSR_TEMT);
    EXPECT_EQ(in(UART_LSR) & UART_LSR_OE, 0) << "reading LSR clears the error";
    EXPECT_EQ(in(UART_RBR), 'b');
    EXPECT_EQ(in(UART_LSR) & UART_LSR_DR, 0);
    EXPECT_EQ(sim::uart_stats(1).overruns, 1u);
}

TEST_F(UartModel, TransmitterEmptiesAtTheProgrammedSpeed) {
    out(UART_THR, 'x');  // straight into the shift register
    EXPECT_EQ(in(UART_LSR), UART_LSR_THRE);
    out(UART_THR, 'y');  // waits in the holding register
    EXPECT_EQ(in(UART_LSR), 0);
    sim::advance_us(1050);
    EXPECT_EQ(wire.got, std::vector<uint8_t>{'x'});
    EXPECT_EQ(in(UART_LSR), UART_LSR_THRE);
    sim::advance_us(1050);
    EXPECT_EQ(in(UART_LSR), UART_LSR_THRE | UART_LSR_TEMT);
    EXPECT_EQ(wire.got, (std::vector<uint8_t>{'x', 'y'}));
}

TEST_F(UartModel, IirShowsSourcesByPriorityAndClearsTransmitEmpty) {
    EXPECT_EQ(in(UART_IIR), UART_IIR_NONE);
    out(UART_IER, UART_IER_RDA | UART_IER_THRE);  // enabling THRE with the register empty raises it
    const uint8_t byte = 'r';
    sim::line_to_uart(1, &byte, 1);
    sim::advance_us(1100);
    EXPECT_EQ(in(UART_IIR), UART_IIR_RDA);
    EXPECT_EQ(in(UART_IIR), UART_IIR_RDA) << "shown until RBR is read";
    EXPECT_EQ(in(UART_RBR), 'r');
    EXPECT_EQ(in(UART_IIR), UART_IIR_THRE);
    EXPECT_EQ(in(UART_IIR), UART_IIR_NONE) << "reading IIR took the transmit-empty source";
    out(UART_THR, 'x');
    EXPECT_EQ(in(UART_IIR), UART_IIR_THRE) << "raised again as the holding register empties";
}

// The 8259 takes edges: a line that no UART drives floats high, so OUT2
// coming on while a source is pending raises no request; one that comes up
// with OUT2 on does.
TEST_F(UartModel, InterruptReachesTheHandlerOnlyThroughOut2EdgeMaskAndInterruptFlag) {
    static int entries;
    entries = 0;
    FarAddr handler = irq_entry(
        [] {
            ++entries;
            port_in8(COM1 + UART_IIR);
            return (uint8_t)0;  // the entry ends the interrupt
        },
        PIC_EOI, 4, FarAddr{0, 0});
    sim::memory[0x0C * 4] = (uint8_t)handler.off;
    sim::memory[0x0C * 4 + 1] = (uint8_t)(handler.off >> 8);
    sim::memory[0x0C * 4 + 2] = (uint8_t)handler.seg;
    sim::memory[0x0C * 4 + 3] = (uint8_t)(handler.seg >> 8);
    out(UART_IER, UART_IER_THRE);
    EXPECT_FALSE(sim::uart_registers(1).irq_line) << "OUT2 off";
    port_out8(PIC1_DATA, 0xB8 & ~0x10);
    out(UART_MCR, UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2);
    EXPECT_TRUE(sim::uart_registers(1).irq_line);
    EXPECT_EQ(sim::pic_requests() & 0x10, 0) << "the line was high already";
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(in(UART_IIR), UART_IIR_THRE);  // the source goes, the line falls
    EXPECT_FALSE(sim::uart_registers(1).irq_line);
    cpu_cli();
    out(UART_THR, 'x');
    sim::advance_us(1100);
    EXPECT_EQ(sim::pic_requests() & 0x10, 0x10);
    EXPECT_EQ(entries, 0) << "interrupts disabled";
    cpu_sti();
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(sim::pic_in_service(), 0);
    port_out8(PIC1_DATA, 0xB8);  // masked: the next source waits in IRR
    out(UART_THR, 'y');
    sim::advance_us(1100);
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(sim::pic_requests() & 0x10, 0x10);
    port_out8(PIC1_DATA, 0xA8);
    EXPECT_EQ(entries, 2);
}

TEST_F(UartModel, LoopbackReturnsBytesAndControlLinesToItself) {
    out(UART_MCR, UART_MCR_LOOP | UART_MCR_RTS | UART_MCR_OUT2);
    out(UART_THR, 0x5A);
    sim::advance_us(1100);
    EXPECT_EQ(in(UART_RBR), 0x5A);
    EXPECT_TRUE(wire.got.empty());
    EXPECT_EQ(in(UART_MSR) & 0xF0, UART_MSR_CTS | UART_MSR_DCD);
}

// On the host's clock (the terminal run) the timeline jumps when the front
// end sleeps or redraws. A polling program that reads each byte it sees
// loses none across such jumps: a byte that comes due while the one before
// is still unread waits on the line until one character time after the jump.
// A program that keeps running and does not read still overruns.
uint64_t host_clock_us;
uint64_t test_host_clock() { return host_clock_us; }

TEST_F(UartModel, OnTheHostClockJumpsLoseNoByteAProgramThatDoesNotReadOverruns) {
    struct Case {
        const char* what;
        uint64_t step_us;  // host time between two polls
        uint64_t seen_us;  // and between seeing a byte and reading it
        bool reads;
        bool intact;
    };
    const Case cases[] = {
        {"polls across jumps of 50 ms", 50000, 0, true, true},
        {"polls across jumps of 3 character times", 3200, 0, true, true},
        {"polls every 20 us, a jump of 1040 us between seeing and reading", 20, 1040, true, true},
        {"polls every 20 us and reads", 20, 0, true, true},
        {"polls every 20 us and does not read", 20, 0, false, false},
    };
    const std::string text = "the quick brown fox";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        host_clock_us = 1'000'000;
        sim::use_monotonic_clock(test_host_clock);
        sim::line_to_uart(1, (const uint8_t*)text.data(), text.size());
        std::string got;
        for (int poll = 0; poll < 4000 && got.size() < text.size(); ++poll) {
            host_clock_us += c.step_us;
            if ((in(UART_LSR) & UART_LSR_DR) && (c.reads || sim::uart_rx_pending(1) == 0)) {
                host_clock_us += c.seen_us;
                got += (char)in(UART_RBR);
            }
        }
        if (c.intact) {
            EXPECT_EQ(got, text);
            EXPECT_EQ(sim::uart_stats(1).overruns, 0u);
        } else {
            EXPECT_EQ(got, "x") << "only the last byte is left";
            EXPECT_EQ(sim::uart_stats(1).overruns, text.size() - 1);
        }
        TearDown();
    }
}

TEST(SimClock, TicksFollowTheTimelineAndWrapAtMidnight) {
    sim::reset();
    sim::set_ticks(sim::TICKS_PER_DAY - 2);
    sim::advance_us(sim::TICK_US * 3 + 10);
    EXPECT_EQ(sim::ticks(), 1u);
    EXPECT_EQ(sim::memory[sim::linear(SEG_BDA, BDA_MIDNIGHT)], 1);
    uint64_t t = sim::now_us();
    sim::advance_ticks(18);
    EXPECT_EQ(sim::ticks(), 19u);
    EXPECT_NEAR((double)(sim::now_us() - t), 18 * 54925.4, 54926);
}

}  // namespace
