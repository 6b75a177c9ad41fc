// A fixture for the serial driver over the simulated UARTs and 8259: a fresh
// machine and a driver in its program-start state for every test, a line
// peer that records what the UART sent and when, and checks that every
// interrupt entry ended with exactly one end of interrupt.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/bda.h"
#include "platform/dos.h"
#include "platform/host/sim.h"
#include "platform/host/uart.h"
#include "platform/pic.h"
#include "platform/uart.h"
#include "serial/serial.h"

// The other end of the line: records every byte with its time, the control
// outputs as they change, and answers with the status lines it is given.
struct RecordingPeer : sim::LinePeer {
    int com = 1;
    std::vector<uint8_t> sent;
    std::vector<uint64_t> sent_at;          // timeline, when the byte's last stop bit was out
    std::vector<uint64_t> received_before;  // UART characters received before it
    struct Control { bool dtr, rts, brk; uint64_t at; };
    std::vector<Control> controls;
    uint8_t lines = sim::LINE_CTS | sim::LINE_DSR;

    void from_uart(uint8_t byte) override {
        sent.push_back(byte);
        sent_at.push_back(sim::now_us());
        received_before.push_back(sim::uart_stats(com).received);
    }
    void control_changed(bool dtr, bool rts, bool brk) override {
        controls.push_back(Control{dtr, rts, brk, sim::now_us()});
    }
    uint8_t status_lines() override { return lines; }
    void send(const std::vector<uint8_t>& bytes) { sim::line_to_uart(com, bytes.data(), bytes.size()); }
    void send(const std::string& text) { send(std::vector<uint8_t>(text.begin(), text.end())); }
};

class SerialTest : public ::testing::Test {
protected:
    RecordingPeer peer;

    void SetUp() override {
        sim::reset();
        driver_program_start();
        sim::attach_line_peer(1, &peer);
    }

    void TearDown() override {
        for (int com = 1; com <= 4; ++com) sim::attach_line_peer(com, nullptr);
        // com_open's own end of interrupt finds nothing in service; every
        // other one ends an entry of the routine.
        int delivered = 0;
        for (int irq = 0; irq < 8; ++irq) delivered += sim::pic_delivered(irq);
        EXPECT_EQ(sim::pic_eoi_count() - sim::pic_spurious_eoi_count(), delivered);
        EXPECT_EQ(sim::pic_in_service(), 0) << "an interrupt was never ended";
        for (auto& v : sim::violations) ADD_FAILURE() << "simulated PC: " << v;
    }

    // The driver's state as the program starts: the table, channel 1, empty
    // rings with the transmitter idle, nothing hooked.
    static void driver_program_start() {
        const int16_t bases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
        const int16_t irqs[] = {4, 3, 5, 7};
        for (int i = 0; i < COM_CHANNELS; ++i) {
            com_base[i] = bases[i];
            com_irq[i] = irqs[i];
        }
        active_channel = 1;
        com_hooked = 0;
        saved_vector = FarAddr{0, 0};
        rx_head = rx_tail = rx_count = 0;
        tx_head = tx_tail = tx_count = 0;
        tx_idle = 1;
        xoff_sent = 0;
        tx_priority = 0;
        com_isr_chain = 0;
        com_watchdog_rescues = 0;
    }

    // COM1 open at `speed`, 8 data bits, 1 stop bit, no parity, as the
    // launcher opens it; the UART's log starts empty afterwards.
    void open_line(int32_t speed = 115200) {
        ASSERT_EQ(com_open(1), 1);
        ASSERT_EQ(com_set_line(speed, 8, 1, PARITY_NONE), 1);
        sim::uart_log[0].clear();
    }

    // Run the timeline until the UART has taken every byte the peer queued
    // and a few character times more, with interrupts enabled.
    static void settle(uint64_t extra_us = 2000) {
        while (sim::uart_rx_pending(1)) sim::advance_us(100);
        sim::advance_us(extra_us);
    }

    static FarAddr vector_of(uint8_t v) {
        return FarAddr{(uint16_t)(sim::memory[v * 4] | sim::memory[v * 4 + 1] << 8),
                       (uint16_t)(sim::memory[v * 4 + 2] | sim::memory[v * 4 + 3] << 8)};
    }
    static bool same(FarAddr a, FarAddr b) { return a.off == b.off && a.seg == b.seg; }

    static std::string received_text() {
        std::string text;
        for (int16_t c; (c = com_getc()) >= 0;) text += (char)c;
        return text;
    }
};
