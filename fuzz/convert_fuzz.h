// Shared by the converter's reader targets: what every outcome must be. A
// reader either returns what it read or throws ConvertError with its one
// line; anything else (another exception, a crash, a sanitizer report, an
// answer past the limits) is a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "convert/formats.h"
#include "convert/screen_formats.h"
#include "core/charset_picture.h"

namespace tilvero::fuzzing {

[[noreturn]] inline void convertFault(const std::string& what)
{
    std::fprintf(stderr, "fault: %s\n", what.c_str());
    std::abort();
}

// Runs read; a ConvertError must carry a message, as the converter prints it.
template <typename Read>
bool readsOrRefuses(Read read)
{
    try {
        read();
        return true;
    } catch (const convert::ConvertError& e) {
        if (std::string(e.what()).empty())
            convertFault("a refusal without a message");
        return false;
    }
}

// A picture reader on any bytes, and the glyph sheet read from what it
// decodes. Byte 0 bit 0: the sheet is read with two given colours; the rest
// is the file.
inline void fuzzPictureReader(convert::ImageType type, const std::uint8_t* data, std::size_t size)
{
    using namespace convert;
    if (size == 0)
        return;
    const ByteSpan file(data + 1, size - 1);
    RgbImage image;
    if (!readsOrRefuses([&] { image = decodeImage(file, type); }))
        return;
    // Sizes are checked before anything is allocated.
    if (image.width() <= 0 || image.height() <= 0 || image.width() > 128 * kMaxScale ||
        image.height() > 128 * kMaxScale)
        convertFault("a picture of " + std::to_string(image.width()) + "x" + std::to_string(image.height()));
    const std::optional<GlyphColours> colours =
        (data[0] & 1) ? std::optional<GlyphColours>(GlyphColours{image.pixel(0, 0), Rgb{255, 255, 255}})
                      : std::nullopt;
    Font font;
    if (!readsOrRefuses([&] { font = readSheet(image, colours, 0); }) || colours)
        return;
    // Read without colours, the sheet draws the same picture again, its
    // transparent pixels in the background colour.
    const RgbImage again = drawCharsetSheet(font.glyphs, *font.colours, image.width() / 128);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool transparent = image.row(y)[x] == kTransparentPixel;
            if (!(again.pixel(x, y) == (transparent ? font.colours->bit0 : image.pixel(x, y))))
                convertFault("the sheet read does not draw the picture again");
        }
}

// A font reader on any bytes, and what it read written in the same format
// and read again.
template <typename Read, typename Write>
void fuzzFontReader(const std::uint8_t* data, std::size_t size, Read read, Write write)
{
    using namespace convert;
    Font font;
    if (!readsOrRefuses([&] { font = read(ByteSpan(data, size)); }))
        return;
    const Bytes written = write(font.glyphs);
    if (read(written).glyphs != font.glyphs)
        convertFault("a font read does not read back from what is written of it");
}

// A screen reader on any bytes: a screen within a map's bounds in the
// format's colour model, or a refusal with its line. What it read, written
// in the same format and read again, must be `again(screen)`: the screen
// itself where the writer keeps its size.
template <typename Read, typename Write, typename Again>
void fuzzScreenReader(const std::uint8_t* data, std::size_t size, CellColourModel model, Read read, Write write,
                      Again again)
{
    using namespace convert;
    ScreenRead first;
    if (!readsOrRefuses([&] { first = read(ByteSpan(data, size)); }))
        return;
    const Screen& s = first.screen;
    const auto cells = static_cast<std::size_t>(s.columns) * static_cast<std::size_t>(s.rows);
    if (s.columns < 1 || s.rows < 1 || s.columns > kMaxMapWidth || s.rows > kMaxMapHeight || s.codes.size() != cells ||
        s.colours.size() != cells)
        convertFault("a screen of " + std::to_string(s.columns) + "x" + std::to_string(s.rows) + " with " +
                     std::to_string(s.codes.size()) + " codes and " + std::to_string(s.colours.size()) + " colours");
    if (s.model != model)
        convertFault("a screen in another colour model");
    ScreenRead back;
    if (!readsOrRefuses([&] { back = read(write(s)); }))
        convertFault("a screen read is refused when written and read again");
    const Screen expected = again(s);
    if (back.screen.columns != expected.columns || back.screen.rows != expected.rows ||
        back.screen.codes != expected.codes || back.screen.colours != expected.colours ||
        back.screen.charset != expected.charset)
        convertFault("a screen read does not read back from what is written of it");
}

}  // namespace tilvero::fuzzing
