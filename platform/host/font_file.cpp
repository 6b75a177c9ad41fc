// Font files for the simulated video BIOS.
#include "platform/host/font_file.h"
#include <string.h>
#include <zlib.h>

namespace font_file {

namespace {

constexpr int GLYPH_ROWS = 16;

bool read_all(const std::string& path, std::vector<uint8_t>& bytes) {
    gzFile f = gzopen(path.c_str(), "rb");  // reads plain files as they are
    if (!f) return false;
    uint8_t chunk[4096];
    int n;
    while ((n = gzread(f, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    gzclose(f);
    // gzread gives 0 at the end of the data and a negative number on an error, so a failed read is
    // not taken for a shorter file.
    return n == 0;
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// Copy the glyph of each character 20h..7Eh, found by its code point.
bool map_glyphs(const std::vector<uint8_t>& bytes, size_t glyph_start, uint32_t count, uint32_t size,
                uint32_t height, size_t table, bool utf8, std::vector<uint8_t>& glyphs) {
    // Checked before glyphs is touched, so a refused font leaves the caller's glyphs as they were.
    // The bound covers the whole glyph area, so take may copy any glyph below count.
    if (height != GLYPH_ROWS || size != GLYPH_ROWS || glyph_start + (size_t)count * size > bytes.size())
        return false;
    glyphs.assign(FONT_BYTES, 0);
    auto take = [&](uint32_t glyph, uint32_t code) {
        if (code >= 0x20 && code < 0x7F)
            memcpy(&glyphs[code * GLYPH_ROWS], &bytes[glyph_start + (size_t)glyph * size], GLYPH_ROWS);
    };
    if (!table) {  // no table: the glyphs are in character order
        for (uint32_t g = 0; g < count && g < 256; ++g) take(g, g);
        return true;
    }
    size_t p = table;
    // The table holds one entry per glyph, in glyph order, listing the characters it draws. If the
    // table ends early, characters not yet found stay blank.
    for (uint32_t g = 0; g < count && p < bytes.size(); ++g) {
        if (utf8) {
            while (p < bytes.size() && bytes[p] != 0xFF) {
                // The bytes of longer UTF-8 sequences are all 0x80 or above, so none passes for a
                // character in range. 0xFF does not occur in UTF-8 and can end the entry.
                if (bytes[p] < 0x80) take(g, bytes[p]);
                ++p;
            }
            ++p;
        } else {
            while (p + 1 < bytes.size()) {
                uint16_t code = (uint16_t)(bytes[p] | bytes[p + 1] << 8);
                p += 2;
                if (code == 0xFFFF) break;
                take(g, code);
            }
        }
    }
    return true;
}

}  // namespace

bool load(const std::string& path, std::vector<uint8_t>& glyphs, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!read_all(path, bytes)) {
        error = "cannot read " + path;
        return false;
    }
    bool ok = false;
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {  // PSF 1
        uint32_t count = (bytes[2] & 0x01) ? 512 : 256;
        uint32_t size = bytes[3];
        // The table follows the glyphs: 256 of 16 bytes put it at 4 + 4096 = 4100. 0 stands for no
        // table.
        size_t table = (bytes[2] & 0x02) ? 4 + (size_t)count * size : 0;
        ok = map_glyphs(bytes, 4, count, size, size, table, false, glyphs);
    } else if (bytes.size() >= 32 && le32(&bytes[0]) == 0x864AB572) {  // PSF 2
        uint32_t header = le32(&bytes[8]), flags = le32(&bytes[12]), count = le32(&bytes[16]);
        uint32_t size = le32(&bytes[20]), height = le32(&bytes[24]), width = le32(&bytes[28]);
        size_t table = (flags & 1) ? header + (size_t)count * size : 0;
        // A width of 8 makes each row one byte, as the 16-byte glyph copy needs.
        ok = width == 8 && map_glyphs(bytes, header, count, size, height, table, true, glyphs);
    } else if (bytes.size() == FONT_BYTES) {
        // Without either signature, only the exact length marks a file as bare glyphs.
        glyphs = bytes;
        ok = true;
    }
    if (!ok) error = path + " is not an 8 x 16 font";
    return ok;
}

std::vector<uint8_t> box_font() {
    std::vector<uint8_t> glyphs(FONT_BYTES, 0);
    for (int c = 0x21; c < 0x100; ++c) {
        uint8_t* g = &glyphs[c * GLYPH_ROWS];
        // A hollow box six pixels wide and ten rows high; the loop starts at 0x21, so the space
        // stays blank.
        g[3] = g[12] = 0x7E;
        for (int r = 4; r < 12; ++r) g[r] = 0x42;
    }
    return glyphs;
}

}  // namespace font_file
