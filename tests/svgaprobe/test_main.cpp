// The test program's entry: main is wrapped so that svgaprobe's own main
// stays callable as __real_main.
#include <gtest/gtest.h>

extern "C" int __wrap_main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
