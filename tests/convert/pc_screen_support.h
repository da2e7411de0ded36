// Shared by the PC screen suites: random screens, XBin files put together
// byte by byte from the format's description (header, palette, font, then
// the cells raw or as runs), as another tool would write them, and ansilove's
// pictures of files beside the map picture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "convert/formats.h"
#include "convert/pc_screen.h"
#include "core/charset_picture.h"
#include "tests/convert/convert_support.h"

namespace tilvero::testing {

// Random glyphs, codes and attribute bytes; `ansi` leaves out the codes an
// ANSI file cannot hold as characters, `blink` keeps bit 7 where it falls.
inline Screen randomPcScreen(unsigned seed, int columns, int rows, bool ansi = false, bool blink = true)
{
    std::mt19937 random(seed);
    Screen s;
    s.columns = columns;
    s.rows = rows;
    s.model = CellColourModel::Pc;
    s.charset = randomCharset(seed + 1000);
    for (int i = 0; i < columns * rows; ++i) {
        auto code = static_cast<std::uint8_t>(random());
        while (ansi && (code == 9 || code == 10 || code == 13 || code == 26 || code == 27))
            code = static_cast<std::uint8_t>(random());
        s.codes.push_back(code);
        s.colours.push_back(static_cast<std::uint8_t>(random() & (blink ? 0xFF : 0x7F)));
    }
    return s;
}

inline void expectSameScreen(const Screen& a, const Screen& b, const std::string& what)
{
    EXPECT_EQ(a.columns, b.columns) << what;
    EXPECT_EQ(a.rows, b.rows) << what;
    EXPECT_EQ(a.model, b.model) << what;
    EXPECT_EQ(a.codes, b.codes) << what;
    EXPECT_EQ(a.colours, b.colours) << what;
    EXPECT_EQ(a.charset, b.charset) << what;
}

// The screen as wide as the text mode: blank cells (a space, white on
// black) right of a narrower one.
inline Screen paddedTo80(const Screen& screen)
{
    Screen wide = screen;
    wide.columns = 80;
    wide.codes.assign(80u * static_cast<std::size_t>(screen.rows), 0x20);
    wide.colours.assign(wide.codes.size(), 0x07);
    for (int y = 0; y < screen.rows; ++y)
        for (int x = 0; x < screen.columns; ++x) {
            const auto from = static_cast<std::size_t>(y * screen.columns + x), to = static_cast<std::size_t>(y * 80 + x);
            wide.codes[to] = screen.codes[from];
            wide.colours[to] = screen.colours[from];
        }
    return wide;
}

// An XBin file as the format's description lays it out.
struct XBinByHand {
    int columns = 1, rows = 1;
    int fontHeight = 8;
    std::uint8_t flags = 0;  // palette 1, font 2, compress 4, non-blink 8, 512 characters 16
    Bytes palette;           // 48 bytes, 0..63 a channel
    Bytes font;
    Bytes cells;             // the pairs, or the runs

    Bytes bytes() const
    {
        Bytes b{'X', 'B', 'I', 'N', 0x1A, std::uint8_t(columns), std::uint8_t(columns >> 8), std::uint8_t(rows),
                std::uint8_t(rows >> 8), std::uint8_t(fontHeight), flags};
        b.insert(b.end(), palette.begin(), palette.end());
        b.insert(b.end(), font.begin(), font.end());
        b.insert(b.end(), cells.begin(), cells.end());
        return b;
    }

    // The four kinds of run: its first byte the kind in bits 7-6 and the
    // count less one in bits 5-0.
    void pairs(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& cellPairs)
    {
        cells.push_back(std::uint8_t(cellPairs.size() - 1));
        for (auto [code, attribute] : cellPairs)
            cells.insert(cells.end(), {code, attribute});
    }
    void sameCode(std::uint8_t code, const Bytes& attributes)
    {
        cells.push_back(std::uint8_t(0x40 | (attributes.size() - 1)));
        cells.push_back(code);
        cells.insert(cells.end(), attributes.begin(), attributes.end());
    }
    void sameAttribute(std::uint8_t attribute, const Bytes& codes)
    {
        cells.push_back(std::uint8_t(0x80 | (codes.size() - 1)));
        cells.push_back(attribute);
        cells.insert(cells.end(), codes.begin(), codes.end());
    }
    void same(std::uint8_t code, std::uint8_t attribute, int count)
    {
        cells.insert(cells.end(), {std::uint8_t(0xC0 | (count - 1)), code, attribute});
    }
};

// The VGA's default text palette at its six bits a channel (brown at
// 42,21,0), as XBin files keep it.
inline Bytes vgaPaletteBytes()
{
    return {0,  0,  0,  0,  0,  42, 0,  42, 0,  0,  42, 42, 42, 0,  0,  42, 0,  42, 42, 21, 0,  42, 42, 42,
            21, 21, 21, 21, 21, 63, 21, 63, 21, 21, 63, 63, 63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63};
}

// A scratch directory with ansilove: its pictures of files, its own 8 x 8
// glyphs, and the map picture to compare them with.
class AnsiloveScratch : public ScratchTest {
protected:
    // ansilove's picture of a file in the scratch directory.
    RgbImage ansilove(const std::string& name, const std::string& options)
    {
        tool("ansilove -q " + options + " -o out.png " + shellQuote(name));
        const RgbImage picture = convert::decodePng(readFileBytes(file("out.png")));
        std::filesystem::remove(file("out.png"));
        return picture;
    }

    // ansilove's own 8 x 8 glyphs: codes 0..255 in bright white on black,
    // four rows of a BIN file written here, byte by byte.
    CharsetBuffer ansiloveFont()
    {
        Bytes sheet;
        for (int i = 0; i < 4 * 80; ++i)
            sheet.insert(sheet.end(), {std::uint8_t(i < 256 ? i : 0x20), std::uint8_t(i < 256 ? 0x0F : 0x07)});
        writeFileBytes(file("sheet.bin"), sheet);
        const RgbImage picture = ansilove("sheet.bin", "-f 80x50 -c 80");
        EXPECT_EQ(picture.width(), 640);
        EXPECT_EQ(picture.height(), 32);
        CharsetBuffer font{};
        for (int code = 0; code < 256 && picture.width() == 640 && picture.height() == 32; ++code)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const Rgb p = picture.pixel(code % 80 * 8 + x, code / 80 * 8 + y);
                    EXPECT_TRUE(p == (Rgb{255, 255, 255}) || p == (Rgb{0, 0, 0})) << "code " << code;
                    if (p == (Rgb{255, 255, 255}))
                        font[static_cast<std::size_t>(8 * code + y)] |= static_cast<std::uint8_t>(0x80 >> x);
                }
        return font;
    }

    static RgbImage mapPicture(const Screen& screen, const CharsetBuffer& font)
    {
        return drawColouredMapPicture(font, screen.codes, screen.colours, screen.columns, screen.rows, false,
                                      CellColourModel::Pc, CharView::HiRes, {}, 1);
    }

    static std::string hex(Rgb c)
    {
        char text[8];
        std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
        return text;
    }

    // The first differing pixel, or an empty text.
    static std::string difference(const RgbImage& got, const RgbImage& expected)
    {
        if (got.width() != expected.width() || got.height() != expected.height())
            return "a picture of " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + ", not " +
                   std::to_string(expected.width()) + "x" + std::to_string(expected.height());
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                if (!(got.pixel(x, y) == expected.pixel(x, y)))
                    return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") of cell (" +
                           std::to_string(x / 8) + "," + std::to_string(y / 8) + ") is " + hex(got.pixel(x, y)) +
                           ", not " + hex(expected.pixel(x, y));
        return {};
    }

    // A map picture with the cells where ansilove takes all four top bits
    // of the attribute for the background (the palette's 8..15).
    template <typename Bright>
    static RgbImage brightBackgrounds(RgbImage picture, const Screen& screen, const CharsetBuffer& font, Bright bright)
    {
        const auto palette = cellPalette(CellColourModel::Pc);
        for (int cy = 0; cy < screen.rows; ++cy)
            for (int cx = 0; cx < screen.columns; ++cx) {
                const std::size_t cell = static_cast<std::size_t>(cy * screen.columns + cx);
                if (!bright(screen.colours[cell]))
                    continue;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        if (!(font[8u * screen.codes[cell] + static_cast<std::size_t>(y)] & (0x80 >> x)))
                            picture.fill(cx * 8 + x, cy * 8 + y, 1, 1, palette[screen.colours[cell] >> 4]);
            }
        return picture;
    }

    // An XBin as ansilove draws it: bit 7 a bright background.
    static RgbImage asAnsiloveDrawsXBin(RgbImage picture, const Screen& screen)
    {
        return brightBackgrounds(std::move(picture), screen, screen.charset,
                                 [](std::uint8_t colour) { return (colour & 0x80) != 0; });
    }
    static RgbImage xbinPicture(const Screen& screen) { return asAnsiloveDrawsXBin(mapPicture(screen, screen.charset), screen); }

    // A BIN as ansilove 4.1.6 draws it without -i: blinking cells in their
    // visible phase but for those blinking on black, whose background is
    // colour 8 (its test for a blinking background is off by one).
    static RgbImage asAnsiloveDrawsBin(RgbImage picture, const Screen& screen, const CharsetBuffer& font)
    {
        return brightBackgrounds(std::move(picture), screen, font, [](std::uint8_t colour) { return (colour & 0xF0) == 0x80; });
    }
    static RgbImage binPicture(const Screen& screen, const CharsetBuffer& font)
    {
        return asAnsiloveDrawsBin(mapPicture(screen, font), screen, font);
    }
};

}  // namespace tilvero::testing
