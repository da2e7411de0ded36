// What one run of the converter does, apart from the command line: which
// format a name means, and a font or a map turned into the bytes of an output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/formats.h"

namespace tilvero::convert {

// A map picture is drawn whole in memory before it is encoded.
inline constexpr std::int64_t kMaxMapPicturePixels = 16000000;
// ConvertError for a map picture past that, cells rowRepeat times as high as wide.
void checkMapPictureSize(int columns, int rows, int scale, int rowRepeat);

// Jpeg is known only to be refused: JPEG is lossy.
enum class Format { Raw, Prg, Psf, Bdf, Png, Bmp, Gif, Jpeg, C, Asm, Map, Text };

// "raw", "prg", ... as --from and --to take them.
std::optional<Format> formatNamed(std::string_view name);
std::string_view formatName(Format format);
// From the file name's extension, case-insensitive; ".psf.gz" is PSF.
std::optional<Format> formatOfPath(std::string_view path);
bool endsWithGz(std::string_view path);
bool isFontInput(Format format);  // can be read as a charset
bool isPictureFormat(Format format);  // PNG, BMP, GIF or JPEG
bool isWrittenPicture(Format format);  // PNG or BMP
ImageType imageType(Format format);  // of a picture format

struct OutputSettings {
    GlyphRange range;
    std::uint16_t loadAddress = 0x3000;
    int psfVersion = 2;
    std::optional<UnicodeTable> unicodeTable;
    bool gzip = false;
    std::optional<GlyphColours> colours;  // --colors; else the font's own, else white on black
    // --mode other than hires: pictures in that view, with its colours.
    std::optional<ViewColours> fourColour;
    int scale = 2;
    bool grid = false;
    std::string name = "charset";  // C or assembler label, BDF family
    std::optional<AsmDialect> dialect;
};

// The ways a charset can be read: these take the whole input as bytes. A
// picture is read in the four-colour view of `fourColour` when it is given.
Font readFont(ByteSpan bytes, Format format, int at, const std::optional<GlyphColours>& colours, int scale,
              const std::optional<ViewColours>& fourColour = std::nullopt);

// ConvertError for a combination the format cannot hold.
Bytes writeFont(const Font& font, Format format, const OutputSettings& settings);
Bytes writeMap(ByteSpan cells, int columns, int rows, Format format, const OutputSettings& settings,
               const Font* font);

}  // namespace tilvero::convert
