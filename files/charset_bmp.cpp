/*
 * Builds 24-bit BMP files in memory, from a picture or straight from glyph bytes. Both encoders
 * first get a zeroed buffer with its headers and the row stride from bmpFrame, then fill in the
 * pixels from the bottom row up, leaving the row padding zero. The 256 x 256 export brings the
 * picture to size where needed and passes it to the general encoder.
 */
#include "files/charset_bmp.h"

#include <algorithm>
#include <cstring>

namespace tilvero {

namespace {

constexpr int kBmpHeaderBytes = 14 + 40;
constexpr int kCharsetSide = 256;

void putLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

namespace {

// The headers of a width x height picture, its pixel bytes zeroed; stride is
// the length of a stored row.
std::vector<std::uint8_t> bmpFrame(int width, int height, std::size_t& stride)
{
    // Rounds the row up to a multiple of four bytes: a width of 5 gives 15 + 3 = 18, masked to 16.
    stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    const std::size_t pixelBytes = stride * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> out(kBmpHeaderBytes + pixelBytes, 0);
    std::uint8_t* header = out.data();
    header[0] = 'B';
    header[1] = 'M';
    putLittleEndian(header + 2, static_cast<std::uint32_t>(out.size()), 4);
    putLittleEndian(header + 10, kBmpHeaderBytes, 4);
    putLittleEndian(header + 14, 40, 4);
    putLittleEndian(header + 18, static_cast<std::uint32_t>(width), 4);
    // A positive height declares the bottom row to be stored first, the order both encoders write
    // in.
    putLittleEndian(header + 22, static_cast<std::uint32_t>(height), 4);
    putLittleEndian(header + 26, 1, 2);
    putLittleEndian(header + 28, 24, 2);
    putLittleEndian(header + 34, static_cast<std::uint32_t>(pixelBytes), 4);
    // Compression, resolutions and colour counts stay 0.
    return out;
}

// BMP wants blue, green, red, so c must hold blue in its lowest byte; its top byte is dropped.
void putPixel(std::uint8_t* p, std::uint32_t c)
{
    p[0] = static_cast<std::uint8_t>(c);
    p[1] = static_cast<std::uint8_t>(c >> 8);
    p[2] = static_cast<std::uint8_t>(c >> 16);
}

}  // namespace

std::vector<std::uint8_t> encodeBmp(const RgbImage& image)
{
    const int width = image.width(), height = image.height();
    std::size_t stride = 0;
    std::vector<std::uint8_t> out = bmpFrame(width, height, stride);
    std::uint8_t* at = out.data() + kBmpHeaderBytes;
    for (int fileRow = 0; fileRow < height; ++fileRow, at += stride) {
        const std::uint32_t* source = image.row(height - 1 - fileRow);
        for (int x = 0; x < width; ++x)
            putPixel(at + 3 * x, source[x]);
    }
    return out;
}

std::vector<std::uint8_t> encodeCharsetSheetBmp(const CharsetBuffer& glyphs, Rgb bit0, Rgb bit1, int scale)
{
    // A scale of 0 or less would give an empty picture and divide by zero below.
    scale = std::max(scale, 1);
    const int side = 128 * scale;
    std::size_t stride = 0;
    std::vector<std::uint8_t> out = bmpFrame(side, side, stride);
    // The stored bytes of one glyph row for every row byte value.
    const std::size_t span = static_cast<std::size_t>(24) * scale;
    std::vector<std::uint8_t> rowPixels(256 * span);
    const std::uint32_t colour[2] = {packRgb(bit0), packRgb(bit1)};
    // Bit 7 is the leftmost pixel: at scale 2, x = 0 and 1 both read bit 7, x = 2 and 3 bit 6.
    for (int v = 0; v < 256; ++v)
        for (int x = 0; x < 8 * scale; ++x)
            putPixel(&rowPixels[v * span + 3 * x], colour[(v >> (7 - x / scale)) & 1]);

    std::uint8_t* pixels = out.data() + kBmpHeaderBytes;
    for (int y = 0; y < side; ++y) {
        std::uint8_t* row = pixels + stride * (side - 1 - y);
        if (y % scale != 0) {
            std::memcpy(row, row + stride, stride);  // the row drawn just above, stored right after
            continue;
        }
        // At scale 2, y = 20 gives glyphRow 1 and r 2, so column 3 reads glyphs[8 * 19 + 2], byte
        // 154. Sixteen spans fill the stride exactly, without padding.
        const int glyphRow = y / (8 * scale), r = (y / scale) % 8;
        for (int column = 0; column < 16; ++column)
            std::memcpy(row + column * span, &rowPixels[glyphs[8 * (16 * glyphRow + column) + r] * span], span);
    }
    return out;
}

std::vector<std::uint8_t> encodeCharsetBmp(const RgbImage& image)
{
    if (image.width() == kCharsetSide && image.height() == kCharsetSide)
        return encodeBmp(image);
    RgbImage fitted(kCharsetSide, kCharsetSide);
    fitted.drawImage(image, 0, 0);
    return encodeBmp(fitted);
}

}  // namespace tilvero
