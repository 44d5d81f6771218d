/*
 * Encodes a QImage as an in-memory PNG with libpng. The image is brought to 8-bit RGB, libpng
 * hands its output piece by piece to a callback that appends to one vector, and that vector is
 * returned once the end of the PNG is written. A null image or a libpng error gives nothing
 * instead of partial bytes.
 */
#include "cli/PngEncoder.h"

#include <png.h>
#include <zlib.h>

#include <QImage>
#include <csetjmp>

namespace umbrascope::cli {

namespace {

// The io pointer is the one given to png_set_write_fn, here the output vector.
void append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The vector needs no flushing, but a null callback would select libpng's default, which treats
// the io pointer as a FILE.
void flush(png_structp) {}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodePng(const QImage& source, bool small) {
    if (source.isNull()) return std::nullopt;
    // The rows are handed over as three bytes per pixel, so other layouts are converted first.
    const QImage image = source.format() == QImage::Format_RGB888 ? source : source.convertToFormat(QImage::Format_RGB888);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    // libpng reports errors by longjmp; nothing with a destructor is created below this point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, append, flush);
    png_set_compression_level(png, small ? 9 : 1);
    // Runs of equal bytes are most of a filtered frame; matching only those is far quicker.
    if (!small) png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, small ? PNG_ALL_FILTERS : PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < image.height(); ++y) png_write_row(png, const_cast<png_bytep>(image.constScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace umbrascope::cli
