// The interrupt routine and the rings: bytes both ways, XOFF and XON around
// the receive ring, overflow, and the status sources some UARTs report.
#include <algorithm>
#include "tests/vsmodem/serial_fixture.h"

namespace {

std::vector<uint8_t> pattern(size_t count, uint8_t first = 0x20) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = (uint8_t)(first + i % 64);  // no 11h or 13h
    return bytes;
}

size_t count_of(const std::vector<uint8_t>& bytes, uint8_t value) {
    return (size_t)std::count(bytes.begin(), bytes.end(), value);
}

TEST_F(SerialTest, BytesGoBothWaysAndFlowControlBytesAreData) {
    open_line(9600);
    peer.send(std::vector<uint8_t>{'O', 'K', XOFF, XON, 0xFF, 0x00});
    for (char c : std::string("ATDT5551234\r")) ASSERT_EQ(com_putc(c), 1);
    settle(20000);
    EXPECT_EQ(std::string(peer.sent.begin(), peer.sent.end()), "ATDT5551234\r")
        << "a received XOFF does not stop the driver's own sending";
    EXPECT_EQ(com_rx_empty(), 0);
    const int16_t expected[] = {'O', 'K', XOFF, XON, 255, 0, -1};
    for (int16_t e : expected) EXPECT_EQ(com_getc(), e);
    EXPECT_EQ(com_rx_empty(), 1);
    EXPECT_EQ(tx_idle, 1);
    EXPECT_EQ(sim::uart_stats(1).overruns, 0u);
    com_close(0);
}

// A byte for an idle transmitter goes to the UART at once (the holding
// register passes it to the shift register, and the transmit-empty
// interrupt finds nothing more); while one is on the wire and the next in
// the holding register, further bytes wait in the ring for the interrupts.
TEST_F(SerialTest, IdleTransmitterTakesTheByteAtOnceTheRestAreQueued) {
    open_line(2400);
    EXPECT_EQ(com_putc('A'), 1);
    EXPECT_EQ(sim::uart_log_text(sim::uart_log[0]), "W0=41 R2=C2 R2=C1");
    EXPECT_EQ(tx_idle, 1);
    EXPECT_EQ(com_putc('B'), 1);  // into the holding register, behind A
    EXPECT_EQ(tx_idle, 0);
    EXPECT_EQ(tx_count, 0);
    EXPECT_EQ(com_putc('C'), 1);
    EXPECT_EQ(com_putc('D'), 1);
    EXPECT_EQ(tx_count, 2);
    settle(20000);
    EXPECT_EQ(std::string(peer.sent.begin(), peer.sent.end()), "ABCD");
    EXPECT_EQ(tx_idle, 1);
    EXPECT_EQ(tx_count, 0);
    EXPECT_EQ(sim::uart_stats(1).thr_overwritten, 0u);
    com_close(0);
}

// With a full ring and nothing to empty it, com_putc gives up between 95
// and 96 ticks after it was called, and the byte is not queued.
TEST_F(SerialTest, PutcTimesOutCountedFromTheCall) {
    sim::us_per_tick_read = 100;
    EXPECT_EQ(com_putc('A'), 1);  // channel closed: written to the UART, no interrupt will come
    for (int i = 0; i < COM_RING_SIZE; ++i) ASSERT_EQ(com_putc('b'), 1);
    EXPECT_EQ(tx_count, COM_RING_SIZE);
    for (uint64_t phase : {0, 30000, 54000}) {
        sim::advance_ticks(1);
        sim::advance_us(phase);
        uint64_t called = sim::now_us();
        EXPECT_EQ(com_putc('c'), 0);
        uint64_t took = sim::now_us() - called;
        EXPECT_GE(took, 95 * sim::TICK_US);
        EXPECT_LE(took, 96 * sim::TICK_US + 200);
        EXPECT_EQ(tx_count, COM_RING_SIZE);
        EXPECT_EQ(tx_head, 0);
    }
}

// The receive ring's flow control, read nothing at first: 3095 bytes send
// nothing, the 3096th sends one XOFF, 3097..4096 are stored, 4097 is lost.
// Reading 2096 sends nothing; reading on to 1000 left queues one XON; a
// later rise to 3096 sends XOFF again.
TEST_F(SerialTest, XoffAtTheLevelOnceXonWhenReadDown) {
    open_line();
    peer.send(pattern(3095));
    settle();
    EXPECT_TRUE(peer.sent.empty());
    EXPECT_EQ(rx_count, 3095);
    EXPECT_EQ(xoff_sent, 0);

    peer.send(pattern(1, 0x60));
    settle();
    EXPECT_EQ(peer.sent, std::vector<uint8_t>{XOFF});
    EXPECT_EQ(xoff_sent, 1);

    peer.send(pattern(1001, 0x40));
    settle();
    EXPECT_EQ(rx_count, COM_RING_SIZE) << "byte 4097 is lost";
    EXPECT_EQ(sim::uart_stats(1).received, 4097u);
    EXPECT_EQ(sim::uart_stats(1).overruns, 0u);
    EXPECT_EQ(peer.sent.size(), 1u) << "one XOFF per fill";

    std::vector<uint8_t> read;
    for (int i = 0; i < 2096; ++i) read.push_back((uint8_t)com_getc());
    settle();
    EXPECT_EQ(peer.sent.size(), 1u);
    while (rx_count > RX_XON_LEVEL) read.push_back((uint8_t)com_getc());
    settle();
    EXPECT_EQ(peer.sent, (std::vector<uint8_t>{XOFF, XON}));
    EXPECT_EQ(xoff_sent, 0);
    while (rx_count > 500) read.push_back((uint8_t)com_getc());
    settle();
    EXPECT_EQ(peer.sent.size(), 2u) << "reading down through 1000 without an XOFF sends nothing";
    // In order, the lost byte being the last one.
    std::vector<uint8_t> all = pattern(3095);
    all.push_back(0x60);
    std::vector<uint8_t> rest = pattern(1001, 0x40);
    all.insert(all.end(), rest.begin(), rest.end() - 1);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), all.begin()));

    peer.send(pattern(RX_XOFF_LEVEL - 500));
    settle();
    EXPECT_EQ(peer.sent, (std::vector<uint8_t>{XOFF, XON, XOFF}));
    com_close(0);
}

// XOFF overtakes what the main line has queued: with the transmitter busy,
// it goes at the next transmit-empty interrupt, ahead of the ring.
TEST_F(SerialTest, XoffOvertakesTheTransmitRing) {
    open_line(9600);
    peer.send(pattern(RX_XOFF_LEVEL + 10));
    while (sim::uart_rx_pending(1) > 50) sim::advance_us(100);
    std::string text(200, 'a');
    for (char c : text) ASSERT_EQ(com_putc(c), 1);
    settle(300000);
    ASSERT_EQ(count_of(peer.sent, XOFF), 1u);
    size_t at = (size_t)(std::find(peer.sent.begin(), peer.sent.end(), XOFF) - peer.sent.begin());
    // Sent once the 3096th byte was in; at most the byte on the wire and
    // the one in the holding register went before it.
    size_t first_after = 0;
    while (peer.received_before[first_after] < RX_XOFF_LEVEL) ++first_after;
    EXPECT_LE(at, first_after + 2);
    EXPECT_GT(at, 0u);
    EXPECT_EQ(peer.sent.size(), text.size() + 1);
    EXPECT_EQ(count_of(peer.sent, 'a'), text.size());
    EXPECT_EQ(sim::uart_stats(1).thr_overwritten, 0u);
    com_close(0);
}

// Line and modem status sources, reported by a UART although they are not
// enabled, are cleared by reading LSR or MSR, and the routine ends.
TEST_F(SerialTest, StatusInterruptsAUartReportsAnywayAreCleared) {
    open_line(115200);
    sim::UartQuirks quirks;
    quirks.status_interrupts_always = true;
    sim::uart_set_quirks(1, quirks);
    cpu_cli();  // 17 bytes arrive unread, one more than the FIFO holds: an overrun, a line-status source
    peer.send("abcdefghijklmnopq");
    sim::advance_us(1800);
    peer.lines = sim::LINE_CTS | sim::LINE_DSR | sim::LINE_DCD;  // and a modem-status change
    sim::advance_us(10);
    cpu_sti();
    settle();
    EXPECT_EQ(sim::uart_stats(1).overruns, 1u);
    EXPECT_EQ(received_text(), "abcdefghijklmnop");
    EXPECT_FALSE(sim::uart_registers(1).irq_line);
    EXPECT_EQ(sim::uart_registers(1).msr & 0x0F, 0) << "MSR was read";
    com_close(0);
}

// A device at the base that is not a UART may never read "nothing pending"
// from IIR, whatever source it seems to show: the routine gives up after
// ISR_PASS_LIMIT passes and ends the interrupt once.
class IirStuck : public SerialTest, public ::testing::WithParamInterface<int> {};

TEST_P(IirStuck, RoutineReturnsWithinItsBoundWithOneEoi) {
    open_line();
    sim::UartQuirks stuck;
    stuck.iir_stuck = true;
    stuck.iir_value = (uint8_t)GetParam();
    sim::uart_set_quirks(1, stuck);
    sim::uart_log[0].clear();
    int eoi = sim::pic_eoi_count(), entries = sim::pic_delivered(4);
    peer.send(std::vector<uint8_t>{'x'});  // an interrupt request to enter the routine
    settle();
    EXPECT_EQ(sim::pic_delivered(4), entries + 1);
    EXPECT_EQ(sim::pic_eoi_count(), eoi + 1);
    size_t iir_reads = (size_t)std::count_if(sim::uart_log[0].begin(), sim::uart_log[0].end(),
                                             [](const sim::UartAccess& a) { return !a.write && a.offset == UART_IIR; });
    EXPECT_EQ(iir_reads, (size_t)ISR_PASS_LIMIT);
    sim::uart_set_quirks(1, sim::UartQuirks{});
    com_close(0);
}

INSTANTIATE_TEST_SUITE_P(Sources, IirStuck, ::testing::Values(0x00, 0x02, 0x04, 0x06, 0xC4),
                         [](const ::testing::TestParamInfo<int>& info) { return "Iir" + std::to_string(info.param); });

// On IRQ 7 the 8259 also answers a request that vanished, without setting
// the in-service bit: the routine finds nothing on its UART and ends the
// interrupt with a specific end of interrupt for IRQ 7, which ends no other
// interrupt's in-service bit; a real IRQ 7 is served and ended as on any
// other line.
TEST_F(SerialTest, SpuriousIrq7EndsNothingARealOneIsServed) {
    RecordingPeer com4;
    com4.com = 4;
    sim::attach_line_peer(4, &com4);
    ASSERT_EQ(com_open(4), 1);
    ASSERT_EQ(com_set_line(115200, 8, 1, PARITY_NONE), 1);
    sim::uart_log[3].clear();
    int eoi = sim::pic_eoi_count();
    int ended_nothing = sim::pic_spurious_eoi_count();

    sim::pic_raise_spurious();
    port_in8(PIC1_DATA);  // a delivery point
    EXPECT_EQ(sim::pic_eoi_count(), eoi + 1);
    EXPECT_EQ(sim::pic_spurious_eoi_count(), ended_nothing + 1) << "the end of interrupt ended nothing";
    EXPECT_EQ(sim::uart_log_text(sim::uart_log[3]), "R2=C1");
    eoi = sim::pic_eoi_count();

    com4.send("x");
    while (sim::uart_rx_pending(4)) sim::advance_us(100);
    sim::advance_us(500);
    EXPECT_EQ(received_text(), "x");
    EXPECT_EQ(sim::pic_eoi_count(), eoi + 1);
    com_close(0);
    sim::attach_line_peer(4, nullptr);
}

// The driver's XOFF must not stay standing when the line is handed to
// another program: com_close(1) sends XON first, and it is on the wire when
// the close returns. A hang-up (com_close(0)) sends none; nor does a close
// with no XOFF outstanding.
TEST_F(SerialTest, XonBeforeTheHandOffWhenXoffWasSent) {
    struct Case {
        bool xoff;
        int16_t keep_line;
        std::vector<uint8_t> sent;
    };
    const Case cases[] = {
        {true, 1, {XOFF, XON}},
        {true, 0, {XOFF}},
        {false, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "xoff " << c.xoff << " keep_line " << c.keep_line);
        open_line();
        if (c.xoff) {
            peer.send(pattern(RX_XOFF_LEVEL));
            settle();
            ASSERT_EQ(peer.sent, std::vector<uint8_t>{XOFF});
        }
        com_close(c.keep_line);
        EXPECT_EQ(peer.sent, c.sent);
        if (c.keep_line) {
            EXPECT_EQ(xoff_sent, 0);
        }
        peer.sent.clear();  // the next open starts with empty rings
    }
}

// 100,000 bytes at 115200 bps while the main line reads in bursts and is
// away in between: every byte either arrives in order, or was lost because
// the ring was full when it came, and the counts say how many.
TEST_F(SerialTest, FloodArrivesInOrderOrIsLostOnlyToAFullRing) {
    open_line();
    const size_t total = 100000;
    std::vector<uint8_t> sent(total);
    for (size_t i = 0; i < total; ++i) sent[i] = (uint8_t)(i * 7 + i / 251);
    peer.send(sent);
    std::vector<uint8_t> got;
    size_t expected_lost = 0;
    const uint64_t away_us[] = {20000, 200000, 5000, 600000, 1000};  // 230, 2300, 57, 6900, 11 byte times
    const int burst[] = {300, 5000, 40, 100, 2000};
    for (int round = 0; sim::uart_rx_pending(1) || !com_rx_empty(); ++round) {
        uint64_t before = sim::uart_stats(1).received;
        uint16_t count_before = rx_count;
        sim::advance_us(away_us[round % 5]);  // interrupts on, the main line elsewhere
        uint64_t arrived = sim::uart_stats(1).received - before;
        if (count_before + arrived > COM_RING_SIZE) expected_lost += count_before + arrived - COM_RING_SIZE;
        ASSERT_EQ(rx_count, std::min<uint64_t>(COM_RING_SIZE, count_before + arrived));
        for (int i = 0; i < burst[round % 5]; ++i) {
            int16_t c = com_getc();
            if (c < 0) break;
            got.push_back((uint8_t)c);
        }
    }
    EXPECT_EQ(sim::uart_stats(1).received, total);
    EXPECT_EQ(sim::uart_stats(1).overruns, 0u) << "the routine took every byte in time";
    EXPECT_GT(expected_lost, 0u);
    EXPECT_EQ(got.size() + expected_lost, total);
    // `got` is `sent` with gaps; each gap lies where the ring was full.
    size_t s = 0, lost = 0;
    for (uint8_t b : got) {
        while (s < total && sent[s] != b) ++s, ++lost;
        ASSERT_LT(s, total) << "a byte out of order";
        ++s;
    }
    EXPECT_EQ(lost + (total - s), expected_lost);
    EXPECT_EQ(sim::pic_eoi_count(), sim::pic_delivered(4) + 1) << "one end of interrupt per entry (and com_open's)";
    com_close(0);
}

// The terminal run's timeline follows the host's clock and catches up in
// big steps after the front end slept or redrew. The modem's answer queued
// before such a pause still reaches the routine byte by byte, whether the
// pause ends at a port access with interrupts on or at a read of the tick
// count with them off.
uint64_t host_clock_us;
uint64_t test_host_clock() { return host_clock_us; }

TEST_F(SerialTest, ACatchUpToTheHostClockLosesNoByte) {
    for (bool interrupts_off : {false, true}) {
        SCOPED_TRACE(interrupts_off ? "pause ends at a tick read, interrupts off" : "pause ends at a port access");
        SetUp();
        host_clock_us = 5'000'000;
        sim::use_monotonic_clock(test_host_clock);
        open_line(57600);
        const std::string answer = "\r\nCONNECT 57600\r\n";
        peer.send(answer);
        std::string got;
        for (int pause = 0; pause < 40 && got.size() < answer.size(); ++pause) {
            host_clock_us += 100'000;  // 570 character times
            if (interrupts_off) {
                cpu_cli();
                ticks_now();
                cpu_sti();
            } else {
                port_in8(PIC1_DATA);
            }
            got += received_text();
        }
        EXPECT_EQ(got, answer);
        EXPECT_EQ(sim::uart_stats(1).overruns, 0u);
        com_close(0);
        TearDown();
    }
}

}  // namespace
