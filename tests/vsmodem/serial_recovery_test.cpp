// Sessions that must survive what they cannot control: the state another
// program left in the UART, another device's handler on the same IRQ, and
// an interrupt that never reached the 8259.
#include "tests/vsmodem/serial_fixture.h"

namespace {

constexpr uint16_t COM1_BASE = 0x3F8;
constexpr uint8_t VECTOR_IRQ4 = 0x0C;

void puts_all(const std::string& text) {
    for (char c : text) ASSERT_EQ(com_putc((uint8_t)c), 1);
}

// The main line's waits: the clock read again and again for `ticks`.
void wait_ticks(uint32_t ticks) {
    uint32_t start = ticks_now();
    while (ticks_since(start) < ticks) com_rx_empty();
}

// Put vector `v` at `to`.
void set_vector(uint8_t v, FarAddr to) {
    sim::memory[v * 4] = (uint8_t)to.off;
    sim::memory[v * 4 + 1] = (uint8_t)(to.off >> 8);
    sim::memory[v * 4 + 2] = (uint8_t)to.seg;
    sim::memory[v * 4 + 3] = (uint8_t)(to.seg >> 8);
}

}  // namespace

// What a terminal program or the game may leave: the 16550's FIFO on with
// the modem's last reply unread in it, the divisor latch selected, or both.
// The session sends every command byte and receives the new reply (the stale
// one is gone with the FIFO's contents), by interrupts.
TEST_F(SerialTest, SessionWorksWhateverStateAnotherProgramLeftInTheUart) {
    struct Case {
        const char* name;
        bool fifo_with_reply;
        bool dlab;
    };
    for (const Case& c : {Case{"FIFO on, a reply unread", true, false}, Case{"divisor latch selected", false, true},
                          Case{"both", true, true}}) {
        SCOPED_TRACE(c.name);
        sim::reset();
        driver_program_start();
        sim::attach_line_peer(1, &peer);
        sim::us_per_tick_read = 50;  // a close that cannot drain ends at its limit
        peer.sent.clear();
        // The other program: 9600 bps, FIFO on, the modem's reply left in it.
        port_out8(COM1_BASE + UART_LCR, UART_LCR_DLAB);
        port_out8(COM1_BASE + UART_DLL, 12);
        port_out8(COM1_BASE + UART_DLM, 0);
        port_out8(COM1_BASE + UART_LCR, 0x03);
        port_out8(COM1_BASE + UART_IER, UART_IER_RDA);
        port_out8(COM1_BASE + UART_MCR, UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2);
        if (c.fifo_with_reply) {
            port_out8(COM1_BASE + UART_FCR, UART_FCR_ENABLE);
            peer.send("\r\nOK\r\n");
            settle(5000);
            ASSERT_EQ(sim::uart_registers(1).fifo_count, 6);
        }
        if (c.dlab) port_out8(COM1_BASE + UART_LCR, UART_LCR_DLAB | 0x03);

        ASSERT_EQ(com_open(1), 1);
        EXPECT_EQ(sim::uart_registers(1).ier, 0x03);
        EXPECT_TRUE(sim::uart_registers(1).fifo_on) << "emptied, and on again";
        ASSERT_EQ(com_set_line(9600, 8, 1, PARITY_NONE), 1);
        puts_all("ATZ\r");
        settle(10000);
        peer.send("ATZ\r\r\nOK\r\n");
        settle(20000);
        EXPECT_EQ(std::string(peer.sent.begin(), peer.sent.end()), "ATZ\r");
        EXPECT_EQ(received_text(), "ATZ\r\r\nOK\r\n");
        EXPECT_EQ(com_watchdog_rescues, 0) << "the interrupts did it";
        com_close(0);
        sim::us_per_tick_read = 0;
    }
}

// A mouse driver owns COM1 on IRQ 4 and the session runs on a second UART
// at 3E8h on the same IRQ, both driving the line (a card whose line can be
// shared). Every byte of the session goes out and comes in, and the mouse's
// driver gets every byte of its own during the session, when both UARTs
// raise the line at once, and after it.
TEST_F(SerialTest, SharedIrqBothDevicesWorkDuringAndAfterTheSession) {
    static std::string mouse_got;
    static int mouse_entries;
    mouse_got.clear();
    mouse_entries = 0;
    FarAddr mouse_driver = sim::foreign_handler_entry([](IntFrame&) {
        ++mouse_entries;
        for (int passes = 0; passes < 16; ++passes) {
            uint8_t iir = port_in8(COM1_BASE + UART_IIR);
            if (iir & UART_IIR_NONE) break;
            if ((iir & UART_IIR_ID) == UART_IIR_RDA) mouse_got += (char)port_in8(COM1_BASE + UART_RBR);
        }
        port_out8(PIC1_COMMAND, PIC_EOI);
    });
    set_vector(VECTOR_IRQ4, mouse_driver);
    port_out8(COM1_BASE + UART_LCR, UART_LCR_DLAB);
    port_out8(COM1_BASE + UART_DLL, 96);  // 1200 bps
    port_out8(COM1_BASE + UART_DLM, 0);
    port_out8(COM1_BASE + UART_LCR, 0x02);  // 7 bits
    port_out8(COM1_BASE + UART_IER, UART_IER_RDA);
    port_out8(COM1_BASE + UART_MCR, UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2);
    port_out8(PIC1_DATA, (uint8_t)(port_in8(PIC1_DATA) & ~0x10));
    RecordingPeer& mouse = peer;
    mouse.send("a");
    settle(20000);
    ASSERT_EQ(mouse_got, "a");

    RecordingPeer modem;
    modem.com = 3;
    sim::uart_place(3, 0x3E8, 4);
    sim::attach_line_peer(3, &modem);
    com_set_port(3, 0x3E8, 4);
    ASSERT_EQ(com_open(3), 1);
    EXPECT_EQ(com_isr_chain, 1);
    ASSERT_EQ(com_set_line(115200, 8, 1, PARITY_NONE), 1);
    puts_all("ATDT5551234\r");
    modem.send("CONNECT 9600\r\n");
    mouse.send("bc");
    settle(40000);
    // Both UARTs raise the line while interrupts are off: one edge for two.
    cpu_cli();
    modem.send("x");
    mouse.send("d");
    sim::advance_us(20000);
    cpu_sti();
    settle(20000);
    EXPECT_EQ(std::string(modem.sent.begin(), modem.sent.end()), "ATDT5551234\r");
    EXPECT_EQ(received_text(), "CONNECT 9600\r\nx");
    EXPECT_EQ(mouse_got, "abcd") << "during the session";

    // The same, and the one edge lost too: the watchdog serves the session's
    // UART, and the close gives the mouse's driver the look it never got.
    cpu_cli();
    sim::pic_drop_edges(4, 1);
    modem.send("y");
    mouse.send("e");
    sim::advance_us(20000);
    cpu_sti();
    sim::us_per_tick_read = 1000;
    wait_ticks(6);
    EXPECT_EQ(received_text(), "y");
    com_close(0);
    sim::us_per_tick_read = 0;
    EXPECT_TRUE(same(vector_of(VECTOR_IRQ4), mouse_driver));
    EXPECT_EQ(sim::pic_mask() & 0x10, 0) << "the mouse's IRQ stays unmasked";
    mouse.send("fg");
    settle(40000);
    EXPECT_EQ(mouse_got, "abcdefg") << "after the session";
    sim::attach_line_peer(3, nullptr);
}

// An IRQ masked when the port is opened has no other handler taking its
// interrupts, whatever its vector holds: a program that hooked it and ended
// (its memory since given to others), or a driver whose device is off. The
// session's bytes all come through the driver, and the handler the vector
// held is never entered, during the session or at its close.
TEST_F(SerialTest, MaskedIrqWithItsVectorIntoRamIsNotShared) {
    static int entries;
    FarAddr left_behind = sim::foreign_handler_entry([](IntFrame&) {
        ++entries;
        port_out8(PIC1_COMMAND, PIC_EOI);
    });
    for (uint8_t mask : {(uint8_t)0xB8, (uint8_t)0xFF}) {
        SCOPED_TRACE(mask);
        entries = 0;
        set_vector(VECTOR_IRQ4, left_behind);
        port_out8(PIC1_DATA, mask);
        open_line(9600);
        puts_all("ATZ\r");
        peer.send("ATZ\r\r\nOK\r\n");
        settle(20000);
        EXPECT_EQ(std::string(peer.sent.begin(), peer.sent.end()), "ATZ\r");
        EXPECT_EQ(received_text(), "ATZ\r\r\nOK\r\n");
        com_close(0);
        EXPECT_EQ(entries, 0);
        EXPECT_TRUE(same(vector_of(VECTOR_IRQ4), left_behind));
        EXPECT_EQ(sim::pic_mask(), mask);
        peer.sent.clear();
    }
}

// Whatever handler another program left on IRQ 4 with the IRQ unmasked, the
// session works by its own interrupts and that handler is back after it,
// with the IRQ unmasked where the handler is a live one:
// - the shape of DOS's STACKS= code: it chains on to the vector it found,
//   the BIOS's default, which masks the IRQ and ends the interrupt;
// - a handler in memory that masks as the AT BIOS's default does;
// - a handler into memory that no program holds (its program ended): a free
//   block, or the launcher's own memory, loaded over the program that left
//   it. It is never called (a call into unknown code fails the test) and
//   goes back with the IRQ masked.
TEST_F(SerialTest, SessionWorksWhateverHandlerSitsOnItsIrq) {
    static int entries;
    enum Shape { CHAINS_TO_MASKING_DEFAULT, MASKS_AS_THE_BIOS, DANGLING_FREE, DANGLING_OURS };
    struct Case {
        const char* name;
        Shape shape;
        bool called;  // during the session, once for each of its interrupts
    };
    for (const Case& c : {Case{"chains to the BIOS default", CHAINS_TO_MASKING_DEFAULT, true},
                          Case{"masks as the BIOS default", MASKS_AS_THE_BIOS, true},
                          Case{"into a free block", DANGLING_FREE, false},
                          Case{"into the launcher's own memory", DANGLING_OURS, false}}) {
        SCOPED_TRACE(c.name);
        sim::reset();
        driver_program_start();
        sim::attach_line_peer(1, &peer);
        peer.sent.clear();
        entries = 0;
        // The memory chain: DOS, the program's block (its PSP at 1100h),
        // then everything free.
        auto header = [](uint16_t seg, char kind, uint16_t owner, uint16_t size) {
            sim::memory[seg * 16] = (uint8_t)kind;
            sim::memory[seg * 16 + 1] = (uint8_t)owner;
            sim::memory[seg * 16 + 2] = (uint8_t)(owner >> 8);
            sim::memory[seg * 16 + 3] = (uint8_t)size;
            sim::memory[seg * 16 + 4] = (uint8_t)(size >> 8);
        };
        header(0x0F00, 'M', 0x0008, 0x01FE);
        header(0x10FF, 'M', sim::SEG_PROGRAM_PSP, 0x00FF);
        header(0x11FF, 'Z', 0x0000, 0x8E00);
        sim::first_memory_block = 0x0F00;
        FarAddr bios_default = vector_of(VECTOR_IRQ4);
        FarAddr left = bios_default;
        if (c.shape == CHAINS_TO_MASKING_DEFAULT) {
            left = sim::foreign_handler_entry([](IntFrame& frame) {
                ++entries;
                static const FarAddr found{(uint16_t)(VECTOR_IRQ4 * 4), sim::SEG_ROM};
                if (!sim::invoke_handler(found, frame)) sim::bios_default_irq_handler();
            });
        } else if (c.shape == MASKS_AS_THE_BIOS) {
            left = sim::foreign_handler_entry([](IntFrame&) {
                ++entries;
                sim::bios_default_irq_handler();
            });
        } else {
            left = c.shape == DANGLING_FREE ? FarAddr{0x0100, 0x2000} : FarAddr{0x0400, sim::SEG_PROGRAM_PSP};
        }
        set_vector(VECTOR_IRQ4, left);
        port_out8(PIC1_DATA, (uint8_t)(port_in8(PIC1_DATA) & ~0x10));

        open_line(9600);
        EXPECT_EQ(com_isr_chain, c.called ? 1 : 0);
        puts_all("ATZ\r");
        peer.send("ATZ\r\r\nOK\r\n");
        settle(30000);
        EXPECT_EQ(std::string(peer.sent.begin(), peer.sent.end()), "ATZ\r");
        EXPECT_EQ(received_text(), "ATZ\r\r\nOK\r\n");
        EXPECT_EQ(com_watchdog_rescues, 0) << "the session's own interrupts did it";
        EXPECT_EQ(sim::pic_mask() & 0x10, 0) << "the IRQ stays unmasked during the session";
        EXPECT_EQ(entries > 0, c.called);
        com_close(0);
        EXPECT_TRUE(same(vector_of(VECTOR_IRQ4), left));
        EXPECT_EQ(sim::pic_mask() & 0x10, c.called ? 0 : 0x10) << "a dangling vector goes back masked";
    }
}

// One edge that never reaches the 8259, of a received byte or of the
// transmitter's empty holding register, or a transmit-empty source the UART
// never raised: the main line's waits find the UART with work due and
// nothing moved for two ticks and serve it; the session goes on by
// interrupts afterwards.
TEST_F(SerialTest, OneLostInterruptCostsTicksNotTheSession) {
    enum Lost { RECEIVE_EDGE, TRANSMIT_EDGE, TRANSMIT_SOURCE };
    for (Lost lost : {RECEIVE_EDGE, TRANSMIT_EDGE, TRANSMIT_SOURCE}) {
        bool receive = lost == RECEIVE_EDGE;
        SCOPED_TRACE(receive ? "received data" : lost == TRANSMIT_EDGE ? "transmit-empty" : "transmit-empty at the UART");
        sim::reset();
        driver_program_start();
        sim::attach_line_peer(1, &peer);
        peer.sent.clear();
        open_line(9600);
        if (lost == TRANSMIT_SOURCE) {
            // The UART itself never raises the source: IIR does not show it.
            sim::UartQuirks quirks;
            quirks.thre_sources_lost = 1;
            sim::uart_set_quirks(1, quirks);
        } else {
            sim::pic_drop_edges(4, 1);
        }
        if (receive) {
            peer.send("O");
            settle(5000);
            EXPECT_EQ(com_rx_empty(), 1) << "the interrupt was lost";
        } else {
            puts_all("AT");  // A at once; T waits for the interrupt that is lost
            settle(5000);
            EXPECT_EQ(peer.sent.size(), 1u);
        }
        sim::us_per_tick_read = 1000;
        wait_ticks(6);
        EXPECT_EQ(com_watchdog_rescues, 1);
        puts_all(receive ? "ATZ\r" : "Z\r");
        peer.send(receive ? "K\r\n" : "OK\r\n");
        settle(20000);
        EXPECT_EQ(std::string(peer.sent.begin(), peer.sent.end()), "ATZ\r");
        EXPECT_EQ(received_text(), "OK\r\n");
        EXPECT_EQ(com_watchdog_rescues, 1) << "the interrupts came again";
        com_close(0);
        sim::us_per_tick_read = 0;
    }
}

// A lost edge in the middle of the modem's answer at 9600 bps: the bytes
// after it wait in the 16550A's FIFO, with no new edge, until the watchdog
// looks, and none is lost. A transmit-empty source the UART never raised,
// while bytes keep arriving by interrupt: the watchdog looks at each
// direction on its own and sends the rest. Both go on by interrupts after.
TEST_F(SerialTest, OneLostEdgeLosesNoByte) {
    for (bool receive : {true, false}) {
        SCOPED_TRACE(receive ? "received data" : "transmit-empty while bytes arrive");
        sim::reset();
        driver_program_start();
        sim::attach_line_peer(1, &peer);
        peer.sent.clear();
        open_line(9600);
        std::string expected;
        if (receive) {
            peer.send("\r\nCONN");
            settle(2000);
            sim::pic_drop_edges(4, 1);
            peer.send("ECT 9600\r\n");
            settle(2000);
            EXPECT_EQ(received_text(), "\r\nCONN");
            expected = "ECT 9600\r\n";
        } else {
            sim::UartQuirks quirks;
            quirks.thre_sources_lost = 1;
            sim::uart_set_quirks(1, quirks);
            puts_all("ATDT5551234\r");
            for (int i = 0; i < 300; ++i) expected += (char)('0' + i % 10);
            peer.send(expected);
        }
        sim::us_per_tick_read = 1000;
        wait_ticks(8);
        sim::us_per_tick_read = 0;
        settle(5000);
        EXPECT_EQ(received_text(), expected);
        EXPECT_EQ(sim::uart_stats(1).overruns, 0u);
        EXPECT_EQ(std::string(peer.sent.begin(), peer.sent.end()), receive ? "" : "ATDT5551234\r");
        EXPECT_EQ(com_watchdog_rescues, 1);
        puts_all("ATH\r");
        peer.send("OK\r\n");
        settle(20000);
        EXPECT_EQ(received_text(), "OK\r\n");
        EXPECT_EQ(com_watchdog_rescues, 1) << "the interrupts came again";
        com_close(0);
    }
}
