/*
 * Turns a charset or a character map from one format into another, entirely in memory: the
 * functions take byte spans and return a font or new bytes, and no file is opened here. Two
 * constant tables link formats to names and file suffixes, and small predicates tell which formats
 * can be read as a font or written as a picture. The usual path is to pick a format by name or
 * path, decode with readFont, then encode with writeFont or writeMap. Combinations that make no
 * sense end in a ConvertError whose text is meant for the user.
 */
#include "convert/conversion.h"

#include "files/charset_bmp.h"

#include <algorithm>
#include <array>

namespace tilvero::convert {

namespace {

struct FormatName {
    Format format;
    std::string_view name;
};
// Searched in both directions, by formatNamed and by formatName, so each name and each format
// should appear once; the first match wins.
constexpr std::array kFormatNames{
    FormatName{Format::Raw, "raw"}, FormatName{Format::Prg, "prg"}, FormatName{Format::Psf, "psf"},
    FormatName{Format::Bdf, "bdf"}, FormatName{Format::Png, "png"}, FormatName{Format::Bmp, "bmp"},
    FormatName{Format::Gif, "gif"}, FormatName{Format::Jpeg, "jpeg"}, FormatName{Format::C, "c"},
    FormatName{Format::Asm, "asm"}, FormatName{Format::Map, "map"},   FormatName{Format::Text, "text"},
};

struct Extension {
    std::string_view suffix;
    Format format;
};
// Suffixes must be lower case, because endsWithFolded folds only the path. No entry is the tail of
// another, so the order does not affect the result. A bare ".gz" is left out: "a.psf.gz" is found
// as PSF, while "a.bin.gz" matches nothing.
constexpr std::array kExtensions{
    Extension{".fnt", Format::Raw},     Extension{".bin", Format::Raw},    Extension{".rom", Format::Raw},
    Extension{".chr", Format::Raw},     Extension{".prg", Format::Prg},    Extension{".64c", Format::Prg},
    Extension{".psf", Format::Psf},     Extension{".psfu", Format::Psf},   Extension{".psf.gz", Format::Psf},
    Extension{".psfu.gz", Format::Psf}, Extension{".bdf", Format::Bdf},    Extension{".png", Format::Png},
    Extension{".bmp", Format::Bmp},     Extension{".gif", Format::Gif},    Extension{".jpg", Format::Jpeg},
    Extension{".jpeg", Format::Jpeg},   Extension{".jpe", Format::Jpeg},   Extension{".jfif", Format::Jpeg},
    Extension{".h", Format::C},         Extension{".c", Format::C},
    Extension{".s", Format::Asm},       Extension{".asm", Format::Asm},    Extension{".inc", Format::Asm},
    Extension{".map", Format::Map},     Extension{".txt", Format::Text},
};

bool endsWithFolded(std::string_view text, std::string_view suffix)
{
    // Without this check a path shorter than the suffix would make the iterator below start before
    // the text.
    if (text.size() < suffix.size())
        return false;
    // Only ASCII A to Z are folded, independent of the locale: "FONT.PNG" matches ".png".
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
        return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
    });
}

GlyphColours pictureColours(const OutputSettings& settings, const Font& font)
{
    // Colours from the settings win, then those the font carries, then the defaults of
    // GlyphColours.
    return settings.colours.value_or(font.colours.value_or(GlyphColours{}));
}

Bytes sourceBytes(ByteSpan bytes, const SourceLayout& layout, Format format, const OutputSettings& settings)
{
    // Anything other than C is written as assembler, so callers pass only C or Asm. The dialect
    // falls back to ca65 when none is set.
    const std::string text = format == Format::C
                                 ? writeCSource(bytes, layout)
                                 : writeAsmSource(bytes, layout, settings.dialect.value_or(AsmDialect::Ca65));
    return Bytes(text.begin(), text.end());
}

std::string byteCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

}  // namespace

// The match is exact and case-sensitive, so "PNG" gives nullopt although the path suffix ".PNG" is
// accepted.
std::optional<Format> formatNamed(std::string_view name)
{
    for (const FormatName& f : kFormatNames)
        if (f.name == name)
            return f.format;
    return std::nullopt;
}

std::string_view formatName(Format format)
{
    for (const FormatName& f : kFormatNames)
        if (f.format == format)
            return f.name;
    return {};
}

std::optional<Format> formatOfPath(std::string_view path)
{
    for (const Extension& e : kExtensions)
        if (endsWithFolded(path, e.suffix))
            return e.format;
    return std::nullopt;
}

bool endsWithGz(std::string_view path) { return endsWithFolded(path, ".gz"); }

// Works by exclusion, so a newly added format counts as readable until it is listed here. Keep it
// in step with the cases in readFont that throw.
bool isFontInput(Format format)
{
    return format != Format::C && format != Format::Asm && format != Format::Map && format != Format::Text;
}

bool isPictureFormat(Format format)
{
    return format == Format::Png || format == Format::Bmp || format == Format::Gif || format == Format::Jpeg;
}

// Narrower than isPictureFormat: GIF and JPEG can be read but not written.
bool isWrittenPicture(Format format) { return format == Format::Png || format == Format::Bmp; }

// Every format without its own case becomes PNG, so check that the format is a picture before
// calling.
ImageType imageType(Format format)
{
    switch (format) {
    case Format::Bmp:
        return ImageType::Bmp;
    case Format::Gif:
        return ImageType::Gif;
    case Format::Jpeg:
        return ImageType::Jpeg;
    default:
        return ImageType::Png;
    }
}

// The offset matters only for raw and PRG input, and the scale and colours only for pictures. When
// fourColour is set, the plain colours are ignored.
Font readFont(ByteSpan bytes, Format format, int at, const std::optional<GlyphColours>& colours, int scale,
              const std::optional<ViewColours>& fourColour)
{
    switch (format) {
    case Format::Raw:
        return readRawFont(bytes, at);
    case Format::Prg:
        return readPrgFont(bytes, at);
    case Format::Psf:
        return readPsf(bytes);
    case Format::Bdf:
        return readBdf(bytes);
    case Format::Png:
    case Format::Bmp:
    case Format::Gif:
    case Format::Jpeg:
        if (fourColour)
            return readSheetInView(decodeImage(bytes, imageType(format)), *fourColour, scale);
        return readSheet(decodeImage(bytes, imageType(format)), colours, scale);
    case Format::C:
    case Format::Asm:
    case Format::Map:
    case Format::Text:
        break;
    }
    throw ConvertError(std::string(formatName(format)) + " files cannot be read as a charset");
}

Bytes writeFont(const Font& font, Format format, const OutputSettings& settings)
{
    // Only raw, PRG, C and assembler output use this selected range; PSF, BDF and pictures are
    // given the whole glyph set.
    const ByteSpan glyphs = glyphBytes(font.glyphs, settings.range);
    // A range of 96 glyphs from code 32 is described as "96 glyphs of 8 bytes from code 32, ...".
    SourceLayout layout{settings.name,
                        std::to_string(settings.range.count) + " glyphs of 8 bytes from code " +
                            std::to_string(settings.range.first) + ", top row first, bit 7 the leftmost pixel",
                        8, settings.range.first, false};
    // Hi-res sheets are written straight from the glyphs, four-colour ones drawn whole.
    if (settings.fourColour && isWrittenPicture(format))
        return encodeImage(drawCharsetSheetInView(font.glyphs, *settings.fourColour, settings.scale), imageType(format));
    switch (format) {
    case Format::Raw:
        return Bytes(glyphs.begin(), glyphs.end());
    case Format::Prg:
        return writePrg(glyphs, settings.loadAddress);
    case Format::Psf: {
        // The table pointer refers into settings and is null when no table was given. Gzip is
        // applied to PSF only.
        Bytes psf = writePsf(font.glyphs, settings.psfVersion, settings.unicodeTable ? &*settings.unicodeTable : nullptr);
        return settings.gzip ? gzipBytes(psf) : psf;
    }
    case Format::Bdf: {
        const std::string text = writeBdf(font.glyphs, settings.name);
        return Bytes(text.begin(), text.end());
    }
    case Format::Png:
        return encodeSheetPng(font.glyphs, pictureColours(settings, font), settings.scale);
    case Format::Bmp: {
        const GlyphColours colours = pictureColours(settings, font);
        return encodeCharsetSheetBmp(font.glyphs, colours.bit0, colours.bit1, settings.scale);
    }
    case Format::C:
    case Format::Asm:
        return sourceBytes(glyphs, layout, format, settings);
    case Format::Gif:
    case Format::Jpeg:
        throw ConvertError("pictures are written as PNG or BMP");
    case Format::Map:
    case Format::Text:
        break;
    }
    throw ConvertError("a charset cannot be written as a map");
}

// Throws before any drawing is done. A 40x25 map at scale 2 with a row repeat of 2 has cells 32
// pixels high, so it measures 640x800, or 512000 pixels.
void checkMapPictureSize(int columns, int rows, int scale, int rowRepeat)
{
    const int cellHeight = 8 * scale * rowRepeat;
    // Starting from a 64-bit 8 keeps the whole product in 64 bits.
    if (std::int64_t{8} * scale * columns * cellHeight * rows > kMaxMapPicturePixels)
        throw ConvertError("a " + std::to_string(columns) + "x" + std::to_string(rows) + " map at scale " +
                           std::to_string(scale) + " is " + std::to_string(8 * scale * columns) + "x" +
                           std::to_string(cellHeight * rows) + " pixels, more than 16 million: choose a smaller --scale");
}

// The font may be null unless the output is a picture.
Bytes writeMap(ByteSpan cells, int columns, int rows, Format format, const OutputSettings& settings, const Font* font)
{
    const SourceLayout layout{settings.name,
                              std::to_string(columns) + "x" + std::to_string(rows) +
                                  " map of glyph codes, one row a line",
                              columns, 0, true};
    switch (format) {
    case Format::Map:
        // The codes are copied with no header, so the column and row counts are not stored in the
        // output.
        return Bytes(cells.begin(), cells.end());
    case Format::C:
    case Format::Asm:
        return sourceBytes(cells, layout, format, settings);
    case Format::Png:
    case Format::Bmp: {
        if (!font)
            throw ConvertError("a map picture needs the charset to draw it with (--font FILE)");
        const GlyphColours hiRes = pictureColours(settings, *font);
        // Two-colour settings are turned into a view as well, so both kinds share one size check
        // and one drawing call.
        const ViewColours colours = settings.fourColour.value_or(hiResColours(hiRes.bit0, hiRes.bit1));
        checkMapPictureSize(columns, rows, settings.scale, charViewInfo(colours.view).mapRowRepeat);
        return encodeImage(drawMapPictureInView(font->glyphs, cells, columns, rows, settings.grid, colours,
                                                settings.scale),
                           imageType(format));
    }
    default:
        break;
    }
    throw ConvertError("a map converts to a map, C, assembler or a picture, not " + std::string(formatName(format)) +
                       " (" + byteCount(cells.size()) + " of glyph codes)");
}

}  // namespace tilvero::convert
