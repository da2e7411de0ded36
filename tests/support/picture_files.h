// Picture files built byte by byte from their formats' definitions, for the
// readers' tests: BMPs of RLE8 or RLE4 runs and GIFs of any frames, neither
// written by the converter's own code (which writes no such file).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/editor_state.h"

namespace tilvero::testing {

using PictureBytes = std::vector<std::uint8_t>;

inline void appendLe(PictureBytes& b, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A bottom-up BMP with a 40-byte header, the palette, and the pixel data as
// given: compression 1 (RLE8, 8 bits) or 2 (RLE4, 4 bits).
inline PictureBytes bmpOfRuns(int width, int height, int bits, const std::vector<Rgb>& palette,
                              const PictureBytes& runs)
{
    const std::uint32_t dataAt = 14 + 40 + 4 * static_cast<std::uint32_t>(palette.size());
    PictureBytes b = {'B', 'M'};
    appendLe(b, dataAt + static_cast<std::uint32_t>(runs.size()), 4);
    appendLe(b, 0, 4);
    appendLe(b, dataAt, 4);
    appendLe(b, 40, 4);
    appendLe(b, static_cast<std::uint32_t>(width), 4);
    appendLe(b, static_cast<std::uint32_t>(height), 4);
    appendLe(b, 1, 2);
    appendLe(b, static_cast<std::uint32_t>(bits), 2);
    appendLe(b, bits == 8 ? 1 : 2, 4);
    appendLe(b, static_cast<std::uint32_t>(runs.size()), 4);
    appendLe(b, 2835, 4);
    appendLe(b, 2835, 4);
    appendLe(b, static_cast<std::uint32_t>(palette.size()), 4);
    appendLe(b, 0, 4);
    for (const Rgb c : palette)
        b.insert(b.end(), {c.b, c.g, c.r, 0});
    b.insert(b.end(), runs.begin(), runs.end());
    return b;
}

// RLE8 runs of palette indices (top row first, as a picture holds them):
// each row bottom-up as runs of one index, then its end; the picture's end.
inline PictureBytes rle8Runs(const std::vector<std::uint8_t>& indices, int width, int height)
{
    PictureBytes runs;
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = indices.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width;) {
            int n = 1;
            while (x + n < width && n < 255 && row[x + n] == row[x])
                ++n;
            runs.insert(runs.end(), {static_cast<std::uint8_t>(n), row[x]});
            x += n;
        }
        runs.insert(runs.end(), {0, 0});
    }
    runs.insert(runs.end(), {0, 1});
    return runs;
}

// A paletted PNG with a tRNS chunk of these alphas, one a palette entry
// from the first, put in before the pixel data as the format orders it.
inline PictureBytes withTransparency(const PictureBytes& png, const std::vector<std::uint8_t>& alphas)
{
    PictureBytes chunk;
    for (int i = 3; i >= 0; --i)
        chunk.push_back(static_cast<std::uint8_t>(alphas.size() >> (8 * i)));
    chunk.insert(chunk.end(), {'t', 'R', 'N', 'S'});
    chunk.insert(chunk.end(), alphas.begin(), alphas.end());
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    for (int i = 3; i >= 0; --i)
        chunk.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    static constexpr char kData[] = {'I', 'D', 'A', 'T'};
    const auto idat = std::search(png.begin(), png.end(), kData, kData + 4);
    PictureBytes out(png.begin(), idat - 4);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), idat - 4, png.end());
    return out;
}

// One image of a GIF: its place on the screen, its indices row by row, and
// the graphic control block before it, where transparent >= 0.
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;
    bool interlaced = false;
    int transparent = -1;
};

// A GIF89a of a 256-colour global table and the frames. The LZW data is
// 9-bit codes of one pixel each with a clear code every 128 pixels, so the
// table never needs a wider code: valid for every decoder, if not small.
inline PictureBytes gifFile(int width, int height, const std::vector<Rgb>& palette, const std::vector<GifFrame>& frames)
{
    PictureBytes b = {'G', 'I', 'F', '8', '9', 'a'};
    appendLe(b, static_cast<std::uint32_t>(width), 2);
    appendLe(b, static_cast<std::uint32_t>(height), 2);
    b.insert(b.end(), {0xF7, 0, 0});  // a global table of 2^8 colours
    for (int i = 0; i < 256; ++i) {
        const Rgb c = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : Rgb{};
        b.insert(b.end(), {c.r, c.g, c.b});
    }
    for (const GifFrame& f : frames) {
        if (f.transparent >= 0)
            b.insert(b.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<std::uint8_t>(f.transparent), 0});
        b.push_back(0x2C);
        for (const int v : {f.left, f.top, f.width, f.height})
            appendLe(b, static_cast<std::uint32_t>(v), 2);
        b.push_back(f.interlaced ? 0x40 : 0);
        // The rows in the order they are stored: interlaced in four passes.
        std::vector<int> rows;
        if (f.interlaced) {
            for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
                for (int y = start; y < f.height; y += step)
                    rows.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y)
                rows.push_back(y);
        }
        std::vector<unsigned> codes;
        int sinceClear = 128;
        for (const int y : rows)
            for (int x = 0; x < f.width; ++x) {
                if (sinceClear == 128) {
                    codes.push_back(256);
                    sinceClear = 0;
                }
                codes.push_back(f.indices[static_cast<std::size_t>(y) * f.width + x]);
                ++sinceClear;
            }
        codes.push_back(257);
        PictureBytes data;
        std::uint32_t bits = 0;
        int count = 0;
        for (const unsigned code : codes) {
            bits |= code << count;
            count += 9;
            for (; count >= 8; count -= 8, bits >>= 8)
                data.push_back(static_cast<std::uint8_t>(bits));
        }
        if (count)
            data.push_back(static_cast<std::uint8_t>(bits));
        b.push_back(8);  // the minimum code size
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, data.size() - at);
            b.push_back(static_cast<std::uint8_t>(n));
            b.insert(b.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        b.push_back(0);
    }
    b.push_back(0x3B);
    return b;
}

}  // namespace tilvero::testing
