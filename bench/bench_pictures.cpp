// Picture import in process: the exact import of an 80 x 50-cell screen
// against decoding its PNG alone (to RGB words, and to palette indices as the
// import does), and of the same screen in colour against it; the fit of 4,000 distinct cells to 256
// glyphs and the match of 4,000 cells onto 256 glyphs against their budgets;
// the same cells read as pairs, in C64 multicolour and ANTIC 4.
#include <benchmark/benchmark.h>

#include <random>

#include "bench/picture_samples.h"
#include "convert/picture_cells.h"
#include "core/charset_picture.h"

namespace tilvero::bench {
namespace {

// A C64 screen of random codes, 80 x 50 cells, one pixel a glyph pixel.
const convert::Bytes& screenPng()
{
    static const convert::Bytes png = [] {
        CharsetBuffer c64{};
        writeCharsetPreset(c64, *charsetPresetNamed("c64"));
        std::mt19937 rng(3);
        std::vector<std::uint8_t> codes(4000);
        for (auto& c : codes)
            c = static_cast<std::uint8_t>(rng());
        return convert::encodePng(drawMapPicture(c64, codes, 80, 50, false, {}, 1));
    }();
    return png;
}

const CellGrid& fourThousandCells()
{
    static const CellGrid grid = cutCells(stampedText(4000, 4000), 1);
    return grid;
}

// The same cells in a four-colour view: every two pixels of the text one
// wide pixel, of their two bits' value; in ANTIC 4 every other cell shows
// its 11 in COLPF3.
const CellGrid& fourThousandWideCells(CharView view)
{
    static const auto cut = [](CharView v) {
        IndexedPicture p = stampedText(4000, 4000);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; x += 2) {
                std::uint8_t* pixel = &p.pixels[static_cast<std::size_t>(y) * p.width + x];
                std::uint8_t value = static_cast<std::uint8_t>(2 * pixel[0] + pixel[1]);
                if (value == 3 && v == CharView::Antic4 && (x / 8 + y / 8) % 2)
                    value = 4;
                pixel[0] = pixel[1] = value;
            }
        return cutViewCells(p, 1, v);
    };
    static const CellGrid c64 = cut(CharView::C64Multicolour), antic = cut(CharView::Antic4);
    return view == CharView::Antic4 ? antic : c64;
}

void decodePng80x50(benchmark::State& state)
{
    for (auto _ : state) {
        RgbImage image = convert::decodePng(screenPng());
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(decodePng80x50);

// The same PNG decoded as the import decodes it: one palette index a pixel.
void decodePalettedPng80x50(benchmark::State& state)
{
    for (auto _ : state) {
        auto picture = convert::decodePalettedPng(screenPng());
        benchmark::DoNotOptimize(picture->indices.data());
    }
}
BENCHMARK(decodePalettedPng80x50);

void importExact80x50(benchmark::State& state)
{
    for (auto _ : state) {
        const CellGrid grid = convert::readPictureCells(screenPng(), convert::ImageType::Png, {});
        PictureImport im = importExact(grid, 0, 256);
        benchmark::DoNotOptimize(im.codes.data());
    }
}
BENCHMARK(importExact80x50);

// The same C64 charset on an 80 x 50 screen in colour, each cell a random
// colour byte of the machine (its codes 0..127, whose glyphs and their
// inverses fit 256; in multicolour 0..63, read as hi-res and as
// multicolour cells), one pixel a glyph pixel.
struct ColouredBench {
    CellColourModel model;
    CharView view;
};
constexpr ColouredBench kColouredBenches[] = {
    {CellColourModel::C64, CharView::HiRes},
    {CellColourModel::C64, CharView::C64Multicolour},
    {CellColourModel::Spectrum, CharView::HiRes},
    {CellColourModel::Pc, CharView::HiRes},
};

const convert::Bytes& colouredScreenPng(int which)
{
    static const auto make = [](const ColouredBench& b) {
        CharsetBuffer c64{};
        writeCharsetPreset(c64, *charsetPresetNamed("c64"));
        std::mt19937 rng(3);
        std::vector<std::uint8_t> codes(4000), colours(4000);
        const bool multicolour = b.view == CharView::C64Multicolour;
        for (auto& c : codes)
            c = static_cast<std::uint8_t>(rng() % (multicolour ? 64 : 128));
        // In multicolour, no cell's own colour one of the shared three, which
        // would make its pixels of it another glyph.
        constexpr std::uint8_t kOwn[] = {0, 3, 4, 5, 7, 8, 11, 12, 13, 15};
        for (auto& c : colours)
            c = static_cast<std::uint8_t>(multicolour ? kOwn[rng() % 10] : rng());
        const std::uint8_t shared[3] = {6, 1, 2};
        return convert::encodePng(drawColouredMapPicture(c64, codes, colours, 80, 50, false, b.model, b.view, shared, 1));
    };
    static const convert::Bytes pngs[] = {make(kColouredBenches[0]), make(kColouredBenches[1]),
                                          make(kColouredBenches[2]), make(kColouredBenches[3])};
    return pngs[which];
}

// As the editor and the converter import a picture in colour: palette
// entries, the cells' colours, the glyphs exactly.
void importColouredExact80x50(benchmark::State& state)
{
    const ColouredBench& b = kColouredBenches[state.range(0)];
    const convert::Bytes& png = colouredScreenPng(static_cast<int>(state.range(0)));
    CellColouring how;
    how.model = b.model;
    how.view = b.view;
    for (auto _ : state) {
        IndexedPicture entries =
            convert::readPaletteEntries(png, convert::ImageType::Png, b.model, kDefaultPaletteTolerance);
        const ColouredImport im = importColouredExact(colourCells(std::move(entries), how), 0, 256);
        benchmark::DoNotOptimize(im.colours.data());
    }
}
BENCHMARK(importColouredExact80x50)->DenseRange(0, 3);

// Decoding that PNG alone, as the import decodes it.
void decodeColouredPng80x50(benchmark::State& state)
{
    const convert::Bytes& png = colouredScreenPng(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto picture = convert::decodePalettedPng(png);
        benchmark::DoNotOptimize(picture->indices.data());
    }
}
BENCHMARK(decodeColouredPng80x50)->DenseRange(0, 3);

void fit4000To256(benchmark::State& state)
{
    const CellGrid& grid = fourThousandCells();
    for (auto _ : state) {
        PictureImport im = importFitted(grid, 0, 256);
        benchmark::DoNotOptimize(im.codes.data());
    }
}
BENCHMARK(fit4000To256)->Unit(benchmark::kMillisecond);

void match4000Onto256(benchmark::State& state)
{
    const CellGrid& grid = fourThousandCells();
    CharsetBuffer cga{};
    writeCharsetPreset(cga, *charsetPresetNamed("cga"));
    for (auto _ : state) {
        PictureImport im = importMatched(grid, cga, false);
        benchmark::DoNotOptimize(im.codes.data());
    }
}
BENCHMARK(match4000Onto256);

void fitWide4000(benchmark::State& state)
{
    const CharView view = static_cast<CharView>(state.range(0));
    const CellGrid& grid = fourThousandWideCells(view);
    for (auto _ : state) {
        PictureImport im = importFitted(grid, 0, grid.glyphLimit());
        benchmark::DoNotOptimize(im.codes.data());
    }
}
BENCHMARK(fitWide4000)
    ->Arg(static_cast<int>(CharView::C64Multicolour))
    ->Arg(static_cast<int>(CharView::Antic4))
    ->Unit(benchmark::kMillisecond);

void matchWide4000(benchmark::State& state)
{
    const CharView view = static_cast<CharView>(state.range(0));
    const CellGrid& grid = fourThousandWideCells(view);
    CharsetBuffer cga{};
    writeCharsetPreset(cga, *charsetPresetNamed("cga"));
    for (auto _ : state) {
        PictureImport im = importMatched(grid, cga, false);
        benchmark::DoNotOptimize(im.codes.data());
    }
}
BENCHMARK(matchWide4000)->Arg(static_cast<int>(CharView::C64Multicolour))->Arg(static_cast<int>(CharView::Antic4));

}  // namespace
}  // namespace tilvero::bench

BENCHMARK_MAIN();
