// The ZX Spectrum's screen files: SCREEN$ (the display file as the ULA
// reads it: the bitmap in its interleaved row order, then the attributes)
// and a .tap tape whose BASIC loader loads a charset, shows the screen and
// points CHARS at the charset.
#pragma once

#include <cstdint>

#include "convert/screen_formats.h"

namespace tilvero::convert {

inline constexpr int kZxColumns = 32;
inline constexpr int kZxRows = 24;
inline constexpr std::size_t kZxBitmapBytes = 6144;
inline constexpr std::size_t kScrBytes = 6912;  // bitmap and 768 attributes
inline constexpr std::size_t kMaxTapBytes = 1 << 20;

// Where a tape's loader puts the charset: all 256 glyphs, below the UDGs of
// a 48K or 128K machine, CHARS pointing at glyph 0 so that the ROM finds
// the space at CHARS + 256.
inline constexpr std::uint16_t kZxCharsetAddress = 0xF700;
inline constexpr std::uint16_t kZxScreenAddress = 0x4000;
inline constexpr std::uint16_t kZxLoaderLine = 10;

// The byte of pixel row y (0..191) and byte column x (0..31) in the bitmap:
// thirds of 64 lines, each eight character rows deep, line by line of
// their pixel rows.
constexpr std::size_t zxBitmapOffset(int y, int x)
{
    return static_cast<std::size_t>(((y & 0xC0) << 5) | ((y & 7) << 8) | ((y & 0x38) << 2) | x);
}

// 32 x 24 cells of set pixels in INK, and the attributes as their colours.
ScreenRead readScr(ByteSpan bytes);
// ConvertError for a screen of another size.
Bytes writeScr(const Screen& screen, const ScreenWriting& writing);

// Blocks of a tape, each its flag byte, its bytes and their XOR checksum.
ScreenRead readTap(ByteSpan bytes);
Bytes writeTap(const Screen& screen, const ScreenWriting& writing);

}  // namespace tilvero::convert
