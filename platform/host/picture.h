// Pictures of the simulated display: 8-bit palette PNG files through libpng.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>
#include "platform/host/vbe_adapter.h"

namespace picture {

// Write width x height palette indices (row by row) with a 256-entry palette.
// False, with a message in `error`, when the file cannot be written.
bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& indices,
               const std::vector<vbe_sim::Rgb>& palette, std::string& error);

// Read back the indices of an 8-bit palette PNG.
bool read_png(const std::string& path, int& width, int& height, std::vector<uint8_t>& indices,
              std::string& error);

}  // namespace picture
