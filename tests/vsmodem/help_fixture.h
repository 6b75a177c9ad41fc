// Shared by the help tests: a simulated PC with the launcher's screen set up,
// a help file written from bytes, the loaded document read back as strings,
// and a check that nothing of the document is left allocated.
#pragma once
#include <string>
#include <utility>
#include <vector>
#include "console/keyboard.h"
#include "console/screen.h"
#include "help/help.h"
#include "platform/heap.h"
#include "platform/host/heap_host.h"
#include "tests/support/sim_test.h"

class HelpTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim_heap::reset();
        ASSERT_EQ(1, scr_init(1, -1, -1));
    }
    void TearDown() override {
        help_free();
        sim_heap::reset();
        SimTest::TearDown();
    }

    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        char buffer[HELP_LINE_SIZE];
        for (int16_t k = 0; k < help_line_count; ++k) {
            help_line_text(k, buffer);
            out.push_back(buffer);
        }
        return out;
    }
    static std::vector<std::pair<std::string, int>> topics() {
        std::vector<std::pair<std::string, int>> out;
        char title[HELP_LINE_SIZE];
        for (int16_t t = 0; t < help_topic_count; ++t) {
            help_topic_title(t, title);
            out.push_back({title, help_topics[t].line});
        }
        return out;
    }
    static bool nothing_allocated() {
        return heap_far_blocks_in_use() == 0 && help_line_count == 0 && help_topic_count == 0 && help_lines == 0;
    }
};
