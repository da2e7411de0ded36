#include "files/charset_bmp.h"

#include <algorithm>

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

std::vector<std::uint8_t> encodeBmp(const RgbImage& image)
{
    const int width = image.width(), height = image.height();
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    const std::size_t pixelBytes = stride * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> out(kBmpHeaderBytes + pixelBytes, 0);
    std::uint8_t* header = out.data();
    header[0] = 'B';
    header[1] = 'M';
    putLittleEndian(header + 2, static_cast<std::uint32_t>(out.size()), 4);
    putLittleEndian(header + 10, kBmpHeaderBytes, 4);
    putLittleEndian(header + 14, 40, 4);
    putLittleEndian(header + 18, static_cast<std::uint32_t>(width), 4);
    putLittleEndian(header + 22, static_cast<std::uint32_t>(height), 4);
    putLittleEndian(header + 26, 1, 2);
    putLittleEndian(header + 28, 24, 2);
    putLittleEndian(header + 34, static_cast<std::uint32_t>(pixelBytes), 4);
    // Compression, resolutions and colour counts stay 0.

    std::uint8_t* at = out.data() + kBmpHeaderBytes;
    for (int fileRow = 0; fileRow < height; ++fileRow, at += stride) {
        const std::uint32_t* source = image.row(height - 1 - fileRow);
        std::uint8_t* p = at;
        for (int x = 0; x < width; ++x, p += 3) {
            const std::uint32_t c = source[x];
            p[0] = static_cast<std::uint8_t>(c);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c >> 16);
        }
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
