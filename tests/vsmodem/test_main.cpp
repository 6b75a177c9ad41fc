// The test program's entry: main is wrapped so that the launcher's own main
// can be called by the tests as __real_main.
#include <gtest/gtest.h>

extern "C" int __wrap_main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
