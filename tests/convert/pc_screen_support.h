// Shared by the PC screen suites: random screens, and XBin files put
// together byte by byte from the format's description (header, palette,
// font, then the cells raw or as runs), as another tool would write them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "convert/pc_screen.h"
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

}  // namespace tilvero::testing
