// 24-bit bottom-up BMP pictures: the charset picture the editor exports and
// the pictures the converter writes, from the same encoder.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rgb_image.h"

namespace tilvero {

// The whole picture, rows padded to four bytes.
std::vector<std::uint8_t> encodeBmp(const RgbImage& image);

// The same bytes as encodeBmp of drawCharsetSheet, written straight from the
// glyphs: what the converter writes for a BMP sheet.
std::vector<std::uint8_t> encodeCharsetSheetBmp(const CharsetBuffer& glyphs, Rgb bit0, Rgb bit1, int scale);

// The overview picture as the editor saves it: a picture of another size is
// cut or padded with black to 256 x 256.
std::vector<std::uint8_t> encodeCharsetBmp(const RgbImage& image);

}  // namespace tilvero
