// The file formats the converter reads and writes, as pure functions over
// bytes in memory. Readers throw ConvertError with the text that follows the
// file name in the one-line message ("glyphs are 8x16, only 8x8 can be
// converted"); every reader bounds what it accepts before it allocates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/charset_picture.h"
#include "core/editor_state.h"
#include "core/picture_import.h"
#include "core/rgb_image.h"

namespace tilvero::convert {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

struct ConvertError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A charset as read, with the colours that came with it (a preset's pair, the
// two colours of a picture), when any.
struct Font {
    CharsetBuffer glyphs{};
    std::optional<GlyphColours> colours;
};

// The glyphs a raw, PRG, C or assembler output holds.
struct GlyphRange {
    int first = 0;
    int count = kGlyphCount;
};

// ---- Raw fonts, PRG files, maps ---------------------------------------------

// As the editor's Open: the bytes go to glyph `at` onward, as many as fit.
Font readRawFont(ByteSpan bytes, int at);
// A 2-byte load address, then a raw font.
Font readPrgFont(ByteSpan bytes, int at);
ByteSpan glyphBytes(const CharsetBuffer& glyphs, GlyphRange range);
Bytes writePrg(ByteSpan payload, std::uint16_t loadAddress);

// A map file is read in whole up to this size, so that one of the wrong
// size can be named by its own.
inline constexpr std::size_t kMaxMapFileBytes = 64 * 1024;

// Exactly columns * rows bytes: a map file that is shorter or longer is
// refused, naming both sizes (past kMaxMapFileBytes, as "more than").
Bytes readMap(ByteSpan bytes, int columns, int rows);

// ---- Source code --------------------------------------------------------------

enum class AsmDialect { Ca65, Acme, Z80 };

// `lineBytes` bytes to a line, each line ending in a comment naming it:
// a glyph's code (firstCode onward), or a map row when rowComments is set.
struct SourceLayout {
    std::string name;
    std::string description;  // the comment above the data
    int lineBytes = 8;
    int firstCode = 0;
    bool rowComments = false;
};
std::string writeCSource(ByteSpan bytes, const SourceLayout& layout);
std::string writeAsmSource(ByteSpan bytes, const SourceLayout& layout, AsmDialect dialect);
bool isCIdentifier(std::string_view name);
// A C identifier made from any text: other characters become '_'.
std::string identifierFrom(std::string_view text);
// Whether name is an array name in C (no C or C++ keyword) or, with a
// dialect, a label its assemblers take (no register, condition, mnemonic or
// directive, in any case).
bool isNameFor(std::string_view name, std::optional<AsmDialect> dialect);
// identifierFrom(text), with '_' appended while the target would refuse it.
std::string nameFor(std::string_view text, std::optional<AsmDialect> dialect);

// ---- PSF ----------------------------------------------------------------------

inline constexpr std::size_t kMaxPsfBytes = 64 * 1024;

// Code points of each glyph, as psfxtable's table text lists them.
using UnicodeTable = std::array<std::vector<char32_t>, kGlyphCount>;
UnicodeTable parseUnicodeTable(std::string_view text);

// PSF1 or PSF2, plain or gzip-compressed (inflated to kMaxPsfBytes at most).
Font readPsf(ByteSpan bytes);
Bytes writePsf(const CharsetBuffer& glyphs, int version, const UnicodeTable* table);
// gzip through zlib; inflate stops past limit bytes and reports it.
Bytes gzipBytes(ByteSpan bytes);
Bytes gunzipBytes(ByteSpan bytes, std::size_t limit, bool& overflow);
inline bool isGzip(ByteSpan bytes) { return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B; }

// ---- BDF ----------------------------------------------------------------------

inline constexpr std::size_t kMaxBdfBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxBdfLine = 4096;
inline constexpr int kMaxBdfGlyphs = 65536;

// Glyphs with an ENCODING outside 0..255 have no place in a charset and are passed over.
Font readBdf(ByteSpan bytes);
std::string writeBdf(const CharsetBuffer& glyphs, std::string_view family);

// ---- Pictures -------------------------------------------------------------------

inline constexpr int kMaxScale = 16;
inline constexpr std::size_t kMaxImageFileBytes = 32 * 1024 * 1024;

// Jpeg names a picture only to refuse it: JPEG is lossy.
enum class ImageType { Png, Bmp, Gif, Jpeg };

// The type a picture's first bytes say it is, whatever its name; named
// where they say none. ConvertError for a JPEG.
ImageType pictureType(ByteSpan bytes, ImageType named);

// Fully transparent pixels come out as kTransparentPixel; a partly
// transparent one is refused, naming it.
RgbImage decodePng(ByteSpan bytes);
// A paletted or grey PNG of up to 8 bits as indices and their colours (the
// colours decodePng gives); nothing for another kind of PNG.
std::optional<PalettedPicture> decodePalettedPng(ByteSpan bytes);
// BI_RGB, BI_BITFIELDS and the RLE4 and RLE8 runs; pixels a run leaves out
// are colour 0.
RgbImage decodeBmp(ByteSpan bytes);
// The first frame of a GIF (through giflib), as its palette indices; its
// transparent index is kTransparentPixel, as are pixels outside the frame
// when it has one (else they are index 0).
PalettedPicture decodePalettedGif(ByteSpan bytes);
RgbImage decodeGif(ByteSpan bytes);
Bytes encodePng(const RgbImage& image);
// The sheet of drawCharsetSheet as a one-bit PNG, written straight from the glyphs.
Bytes encodeSheetPng(const CharsetBuffer& glyphs, GlyphColours colours, int scale);
// Decoded as the picture's first bytes say (pictureType).
RgbImage decodeImage(ByteSpan bytes, ImageType type);
// Width and height as the header gives them, before anything is decoded;
// nothing when the header is too short to say.
std::optional<std::pair<std::int64_t, std::int64_t>> imageHeaderSize(ByteSpan bytes, ImageType type);
// PNG or BMP; ConvertError for a type that is only read.
Bytes encodeImage(const RgbImage& image, ImageType type);

// A 16 x 16 sheet of glyphs: any side 128 * scale. With colours, every pixel
// must be one of them; without, the picture's own two colours are used, the
// more frequent one as background. Transparent pixels are the background
// either way. scale 0 takes it from the picture's size.
Font readSheet(const RgbImage& image, const std::optional<GlyphColours>& colours, int scale);

// The same sheet seen in a four-colour view: each pixel pair a block of
// 2*scale x scale in one of the view's colours 0..3 (transparent is 0).
Font readSheetInView(const RgbImage& image, const ViewColours& colours, int scale);

std::string colourText(Rgb c);  // "#RRGGBB"
std::optional<Rgb> parseColour(std::string_view text);

}  // namespace tilvero::convert
