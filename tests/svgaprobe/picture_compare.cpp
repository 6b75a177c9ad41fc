// Compares a picture of the host simulation (8-bit palette PNG) with a dump
// of palette indices taken from another machine's display memory.
//   svgaprobe_picture_compare PICTURE.png DUMP.BIN WIDTH HEIGHT [DIFF.png]
// Prints the number of differing pixels; the exit status is 0 when none
// differ. DIFF.png marks differing pixels white on the host picture.
#include <stdio.h>
#include <stdlib.h>
#include <fstream>
#include <iterator>
#include "platform/host/picture.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: %s PICTURE.png DUMP.BIN WIDTH HEIGHT [DIFF.png]\n", argv[0]);
        return 2;
    }
    int width = atoi(argv[3]), height = atoi(argv[4]);
    int w, h;
    std::vector<uint8_t> host;
    std::string error;
    if (!picture::read_png(argv[1], w, h, host, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<uint8_t> dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (w != width || h != height || dump.size() != (size_t)width * height) {
        fprintf(stderr, "sizes differ: picture %dx%d, dump %zu bytes, expected %dx%d\n", w, h, dump.size(), width,
                height);
        return 1;
    }
    size_t differ = 0;
    std::vector<uint8_t> marked = host;
    for (size_t i = 0; i < dump.size(); ++i)
        if (dump[i] != host[i]) {
            ++differ;
            marked[i] = 15;
        }
    printf("%zu of %zu pixels differ\n", differ, dump.size());
    if (differ && argc > 5) picture::write_png(argv[5], w, h, marked, vbe_sim::default_palette(), error);
    return differ ? 1 : 0;
}
