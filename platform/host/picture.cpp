// PNG pictures of the simulated display.
#include "platform/host/picture.h"
#include <png.h>
#include <stdio.h>

namespace picture {

namespace {

// Closes the file on every return path. It is constructed before setjmp, so an error jump from
// libpng lands where it is still alive and the return closes it.
struct File {
    FILE* f;
    ~File() {
        if (f) fclose(f);
    }
};

}  // namespace

bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& indices,
               const std::vector<vbe_sim::Rgb>& palette, std::string& error) {
    // Checked before the file is opened, so bad input leaves an existing picture untouched. All
    // 256 palette entries are copied below, hence the minimum; surplus indices are ignored.
    if (width <= 0 || height <= 0 || indices.size() < (size_t)width * height || palette.size() < 256) {
        error = "nothing to draw";
        return false;
    }
    File file{fopen(path.c_str(), "wb")};
    if (!file.f) {
        error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back here, which makes setjmp return nonzero. The test of
    // info comes first because png_jmpbuf needs a valid png.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path;
        return false;
    }
    png_init_io(png, file.f);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = png_color{palette[i].r, palette[i].g, palette[i].b};
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    // One byte per pixel at depth 8: with width 640, row 2 starts at index 1280.
    for (int y = 0; y < height; ++y) png_write_row(png, &indices[(size_t)y * width]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool read_png(const std::string& path, int& width, int& height, std::vector<uint8_t>& indices,
              std::string& error) {
    File file{fopen(path.c_str(), "rb")};
    if (!file.f) {
        error = "cannot open " + path;
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "cannot read " + path;
        return false;
    }
    png_init_io(png, file.f);
    png_read_info(png, info);
    // Other formats are refused, not converted, because the rows below are read as one index byte
    // per pixel. Width, height and indices are still unchanged at this point.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = path + " is not an 8-bit palette picture";
        return false;
    }
    width = (int)png_get_image_width(png, info);
    height = (int)png_get_image_height(png, info);
    indices.assign((size_t)width * height, 0);
    for (int y = 0; y < height; ++y) png_read_row(png, &indices[(size_t)y * width], nullptr);
    // Reads on to the end of the PNG, so a file cut short after its last row still fails through
    // the jump above.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace picture
