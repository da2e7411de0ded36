// The pictures the picture import is measured on: text stamped at any pixel
// position, dithered gradients, and real photographs from scikit-image's
// sample data (Debian's python3-skimage), dithered to two colours.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "convert/formats.h"
#include "core/picture_import.h"
#include "files/presets.h"

namespace tilvero::bench {

struct Sample {
    std::string name;
    IndexedPicture picture;
};

inline IndexedPicture blank(int columns, int rows)
{
    return {8 * columns, 8 * rows, std::vector<std::uint8_t>(static_cast<std::size_t>(64) * columns * rows, 0)};
}

inline std::size_t distinctOf(const IndexedPicture& p) { return distinctCells(cutCells(p, 1)).cells.size(); }

// Glyphs of the CGA charset stamped (ORed) at random pixel positions until
// the picture has `distinct` distinct cells: text not aligned to the cells,
// as a paint program's text tool leaves it.
inline IndexedPicture stampedText(std::size_t distinct, unsigned seed)
{
    CharsetBuffer cga{};
    writeCharsetPreset(cga, *charsetPresetNamed("cga"));
    IndexedPicture p = blank(80, 50);
    std::mt19937 rng(seed);
    // Lines of text, left to right, each at its own offset; the screen fills
    // line by line, so the count of distinct cells grows smoothly.
    int x = 0, y = static_cast<int>(rng() % 5);
    while (distinctOf(p) < distinct) {
        for (int k = 0; k < 20; ++k) {
            const int glyph = 33 + static_cast<int>(rng() % 94);
            for (int r = 0; r < 8; ++r)
                for (int b = 0; b < 8; ++b)
                    if ((cga[8 * glyph + r] >> (7 - b)) & 1 && x + b < p.width && y + r < p.height)
                        p.pixels[static_cast<std::size_t>(y + r) * p.width + x + b] = 1;
            x += 8 + static_cast<int>(rng() % 2);
            if (x > p.width - 8) {
                x = static_cast<int>(rng() % 7);
                y += 9 + static_cast<int>(rng() % 3);
                if (y > p.height - 8)
                    y = static_cast<int>(rng() % 8);
            }
        }
    }
    return p;
}

// Grey values 0..1, one a pixel, to two colours by Floyd-Steinberg.
inline IndexedPicture dither(std::vector<float> grey, int width, int height)
{
    IndexedPicture p{width, height, std::vector<std::uint8_t>(grey.size())};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            const float v = grey[i], out = v >= 0.5f ? 1.0f : 0.0f, e = v - out;
            p.pixels[i] = out > 0;
            if (x + 1 < width)
                grey[i + 1] += e * 7 / 16;
            if (y + 1 < height) {
                if (x > 0)
                    grey[i + width - 1] += e * 3 / 16;
                grey[i + width] += e * 5 / 16;
                if (x + 1 < width)
                    grey[i + width + 1] += e / 16;
            }
        }
    return p;
}

// A diagonal gradient dithered over columns x rows cells, in the top left of
// an 80 x 50 screen.
inline IndexedPicture ditheredGradient(int columns, int rows)
{
    const int w = 8 * columns, h = 8 * rows;
    std::vector<float> grey(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grey[static_cast<std::size_t>(y) * w + x] = static_cast<float>(x + y) / static_cast<float>(w + h);
    const IndexedPicture part = dither(std::move(grey), w, h);
    IndexedPicture p = blank(80, 50);
    for (int y = 0; y < h; ++y)
        std::copy_n(part.pixels.begin() + static_cast<std::ptrdiff_t>(y) * w, w,
                    p.pixels.begin() + static_cast<std::ptrdiff_t>(y) * p.width);
    return p;
}

// A photograph resampled (area average) to columns x rows cells and dithered.
inline IndexedPicture photograph(const RgbImage& image, int columns, int rows)
{
    const int w = 8 * columns, h = 8 * rows;
    std::vector<float> grey(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int x0 = x * image.width() / w, x1 = std::max(x0 + 1, (x + 1) * image.width() / w);
            const int y0 = y * image.height() / h, y1 = std::max(y0 + 1, (y + 1) * image.height() / h);
            double sum = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const Rgb c = image.pixel(sx, sy);
                    sum += 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
                }
            grey[static_cast<std::size_t>(y) * w + x] = static_cast<float>(sum / ((x1 - x0) * (y1 - y0) * 255.0));
        }
    return dither(std::move(grey), w, h);
}

inline constexpr const char* kSampleDataDir = "/usr/lib/python3/dist-packages/skimage/data/";
// Public domain or CC0, as scikit-image's data module records for each.
inline constexpr const char* kPhotographs[] = {"astronaut", "camera", "chelsea", "coffee", "text"};

inline std::optional<RgbImage> readPhotograph(const std::string& name)
{
    std::ifstream in(std::string(kSampleDataDir) + name + ".png", std::ios::binary);
    if (!in)
        return std::nullopt;
    const convert::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return convert::decodePng(bytes);
}

// Every sample: text and gradients of 300, 600, 1,000 and 4,000 distinct
// cells (the gradients as near as their sizes come), each photograph at
// 40 x 25 and 80 x 50 cells.
inline std::vector<Sample> samples()
{
    std::vector<Sample> out;
    for (const std::size_t n : {300u, 600u, 1000u, 4000u})
        out.push_back({"text, " + std::to_string(n), stampedText(n, static_cast<unsigned>(n))});
    struct Area {
        int columns, rows;
    };
    for (const Area a : {Area{20, 15}, Area{30, 20}, Area{40, 25}, Area{80, 50}})
        out.push_back({"gradient " + std::to_string(a.columns) + "x" + std::to_string(a.rows),
                       ditheredGradient(a.columns, a.rows)});
    for (const char* name : kPhotographs) {
        const auto image = readPhotograph(name);
        if (!image)
            continue;
        out.push_back({std::string(name) + " 40x25", photograph(*image, 40, 25)});
        out.push_back({std::string(name) + " 80x50", photograph(*image, 80, 50)});
    }
    return out;
}

}  // namespace tilvero::bench
