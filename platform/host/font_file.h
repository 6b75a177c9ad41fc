// An 8 x 16 font for the simulated video BIOS, read from a file at run time:
// a Linux console font (PSF 1 or 2, gzip-compressed or not; the characters
// 20h..7Eh are found through its Unicode table) or a raw dump of 256 glyphs
// of 16 bytes in code page 437 order.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

namespace font_file {

constexpr size_t FONT_BYTES = 256 * 16;

// A console font that Debian installs (console-setup-linux), if present.
constexpr const char* DEFAULT_CONSOLE_FONT = "/usr/share/consolefonts/Lat15-Terminus16.psf.gz";

// Fill glyphs with FONT_BYTES bytes. False, with a message, on failure.
bool load(const std::string& path, std::vector<uint8_t>& glyphs, std::string& error);

// A plain stand-in when no font file is at hand: every printable character
// a hollow box, the blank empty.
std::vector<uint8_t> box_font();

}  // namespace font_file
