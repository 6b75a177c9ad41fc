// What the fuzz targets share: a failure that libFuzzer records, a scratch
// directory of each target's own, entered once and removed at exit together
// with the files the target names, and the input as a file that the
// simulated DOS holds in memory.
#pragma once
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <initializer_list>
#include <string>
#include "platform/host/sim.h"

[[noreturn]] inline void fuzz_fail(const char* target, const char* what) {
    fprintf(stderr, "%s: %s\n", target, what);
    abort();
}

// Enter /tmp/<prefix>XXXXXX; `files` (string literals) are removed with it.
inline bool fuzz_enter_own_directory(const char* prefix, std::initializer_list<const char*> files) {
    static char directory[64];
    static const char* names[4];
    static size_t count;
    snprintf(directory, sizeof directory, "/tmp/%sXXXXXX", prefix);
    count = 0;
    for (const char* f : files)
        if (count < 4) names[count++] = f;
    if (!mkdtemp(directory) || chdir(directory) != 0) return false;
    atexit([] {
        for (size_t i = 0; i < count; ++i) unlink(names[i]);
        rmdir(directory);
    });
    return true;
}

// The simulated DOS keeps its files in memory from now on, and holds only
// this one: the input, under `name`. No host file is written per input.
inline void fuzz_input_as_file(const char* name, const uint8_t* data, size_t size) {
    std::string key = name;
    for (char& c : key) c = (char)toupper((unsigned char)c);
    sim::files_in_memory = true;
    sim::memory_files.clear();
    sim::memory_files[key] = sim::MemoryFile{std::string((const char*)data, size), false};
}
