// Help files for the tests that need the loader's largest topic table: 64
// topics whose titles are as long as a marker line allows (510 bytes after
// the 0Eh), each followed by one text line.
#pragma once
#include <stdio.h>
#include <string>

constexpr int LONG_TITLE_TOPICS = 64;
constexpr size_t LONG_TITLE_LENGTH = 510;

// Title of topic t: "Topic NN " and then letters, different for every topic.
inline std::string long_title(int t) {
    char head[16];
    snprintf(head, sizeof head, "Topic %02d ", t);
    std::string title = head;
    for (size_t i = title.size(); i < LONG_TITLE_LENGTH; ++i) title += (char)('a' + (i + t) % 26);
    return title;
}

inline std::string long_titles_document() {
    std::string bytes;
    for (int t = 0; t < LONG_TITLE_TOPICS; ++t)
        bytes += "\x0E" + long_title(t) + "\r\ntext of topic " + std::to_string(t) + "\r\n";
    return bytes;
}
