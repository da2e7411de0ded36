// Picture import of any file: the converter's reading and the exact, fitted
// and matched import over its cells, then the same file dropped on the
// editor's map; each also as a screen of a four-colour view (ANTIC 5's tall
// cells and its COLPF3 for BMP files, C64 multicolour for PNG ones). Whatever the bytes, the
// result keeps its promises or the picture is refused with a message;
// nothing else changes.
//
// Input: byte 0 flags (bit 0 BMP rather than PNG, bits 1-2 the scale 0..3,
// bits 3-4 the colour rule, bits 5-6 exact, fit, match or match with
// inverses, bit 7 the editor's answer to the fit question), byte 1 the first
// code, byte 2 the glyph budget, then the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <vector>

#include "convert/formats.h"
#include "convert/picture_cells.h"
#include "core/map_ops.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/fake_host.h"
#include "ui/picture_drop.h"

using namespace tilvero;
using namespace tilvero::fuzzing;

namespace {

// The pixels wrong where a map code shows grid cell k: bits in hi-res,
// pairs in a four-colour grid; in ANTIC the glyph is code & 127, and pair 11
// of codes 128..255 is COLPF3.
std::uint64_t shownError(const CellGrid& grid, std::size_t k, const CharsetBuffer& charset, int code)
{
    const bool antic = !grid.colour4.empty();
    const Cell glyph = cellOfGlyph(&charset[8 * static_cast<std::size_t>(antic ? code & 127 : code)]);
    if (!antic)
        return static_cast<std::uint64_t>(cellDistance(grid.cells[k], glyph, grid.mode));
    std::uint64_t wrong = 0;
    for (int shift = 0; shift < 64; shift += 2) {
        const Cell v = (glyph >> shift) & 3;
        const int want = (grid.colour4[k] >> shift & 3) == 3 ? 4 : static_cast<int>((grid.cells[k] >> shift) & 3);
        wrong += (v == 3 && code >= 128 ? 4 : static_cast<int>(v)) != want;
    }
    return wrong;
}

// What an import promises whatever the picture.
void checkImport(const CellGrid& grid, const PictureImport& im, int first, int budget, bool matched)
{
    require(im.columns == grid.columns && im.rows == grid.rows, "import size is not the grid's");
    require(im.columns >= 1 && im.columns <= kMaxPictureColumns && im.rows >= 1 && im.rows <= kMaxPictureRows,
            "grid larger than a map");
    require(im.codes.size() == grid.cells.size(), "one code a cell");
    const int mask = grid.glyphLimit() - 1;
    std::uint64_t error = 0;
    for (std::size_t k = 0; k < grid.cells.size(); ++k) {
        if (!matched)
            require((im.codes[k] & mask) >= first && (im.codes[k] & mask) < first + budget,
                    "code outside the glyphs written");
        error += shownError(grid, k, im.charset, im.codes[k]);
    }
    // With inverses the codes 128..255 stand for glyphs the charset need not hold.
    require(matched || error == im.error, "error is not the pixels that differ");
    require(im.glyphs <= (matched ? grid.glyphLimit() : budget), "more glyphs than the budget");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ByteSource source(data, size);
    const std::uint8_t flags = source.byte();
    const int first = source.byte();
    const int budget = 1 + source.byte() % (256 - first);
    const auto rest = source.rest();
    const convert::ByteSpan file(rest.data(), rest.size());
    const auto type = flags & 1 ? convert::ImageType::Bmp : convert::ImageType::Png;

    convert::PictureReading reading;
    reading.scale = (flags >> 1) & 3;
    reading.colours.kind = static_cast<TwoColourRule::Kind>((flags >> 3) & 3);
    reading.colours.background = {0, 0, 0};
    reading.colours.foreground = {255, 255, 255};
    // A paletted PNG decoded to its indices has the colours of its RGB decoding, or both refuse it.
    if (type == convert::ImageType::Png) {
        std::optional<PalettedPicture> paletted;
        bool palettedRefused = false, rgbRefused = false;
        RgbImage rgb;
        try {
            paletted = convert::decodePalettedPng(file);
        } catch (const convert::ConvertError&) {
            palettedRefused = true;
        }
        try {
            rgb = convert::decodePng(file);
        } catch (const convert::ConvertError&) {
            rgbRefused = true;
        }
        if (paletted || palettedRefused) {
            require(palettedRefused == rgbRefused, "one decoding refuses what the other reads");
            if (paletted) {
                require(paletted->width == rgb.width() && paletted->height == rgb.height(), "decodings differ in size");
                for (std::size_t i = 0; i < paletted->indices.size(); ++i)
                    require(paletted->colours[paletted->indices[i]] == rgb.data()[i], "decodings differ in colour");
            }
        }
    }

    const CharView fourColour = type == convert::ImageType::Bmp ? CharView::Antic5 : CharView::C64Multicolour;
    for (const bool four : {false, true}) {
        try {
            const CellGrid grid = four ? convert::readFourColourCells(file, type, reading.scale, startColours(fourColour))
                                       : convert::readPictureCells(file, type, reading);
            const int method = (flags >> 5) & 3;
            // The budget of the grid's glyphs: 128 in ANTIC, where a first code past them is refused.
            const int shown = std::min(budget, grid.glyphLimit() - first);
            if (method == 0) {
                try {
                    checkImport(grid, importExact(grid, first, budget), first, shown, false);
                } catch (const TooManyCells& e) {
                    require(e.distinct > e.budget, "refused within the budget");
                }
            } else if (method == 1) {
                const PictureImport im = importFitted(grid, first, budget);
                checkImport(grid, im, first, shown, false);
                require(im.error <= keepMostUsedError(grid, shown), "fit worse than the baseline");
            } else {
                CharsetBuffer font{};
                for (int i = 0; i < kCharsetBytes; ++i)
                    font[i] = static_cast<std::uint8_t>(i * 97 + 13);
                checkImport(grid, importMatched(grid, font, method == 3), 0, 256, true);
            }
        } catch (const convert::ConvertError&) {
        } catch (const PictureError&) {
        }
    }

    // The editor: the same file dropped on the map.
    static TempDir dir;
    const std::string path = dir.file(type == convert::ImageType::Bmp ? "drop.bmp" : "drop.png");
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    for (const CharView view : {CharView::HiRes, fourColour}) {
        EditorState state;
        initEditorState(state, dir.path() + "/");
        state.charView = view;
        for (int i = 0; i < kMapCells; ++i)
            state.characterMap[i] = i % 256;
        const EditorState before = state;
        testing::FakeHost host;
        host.yesNoAnswers.push_back(flags & 0x80);
        require(dropPicture(state, host, DropCanvas::Map, path), "a picture drop left to the file loaders");
        const bool changed = state.charset != before.charset || state.characterMap != before.characterMap ||
                             state.mapWidth != before.mapWidth || state.mapHeight != before.mapHeight;
        require(host.messages.size() <= 1, "more than one message box");
        require(!(changed && !host.messages.empty()), "a refused picture changed the editor");
        if (changed) {
            bool preset = false;
            for (const MapSize m : kMapSizePresets)
                preset = preset || (m.columns == state.mapWidth && m.rows == state.mapHeight);
            require(preset, "the map size is not one of the five");
            for (const std::int32_t cell : state.characterMap)
                require(cell >= 0 && cell <= 255, "a cell outside 0..255");
            // Around a smaller picture every cell shows an empty glyph.
            const CellGrid grid =
                view == CharView::HiRes
                    ? convert::readPictureCells(file, type,
                                                {{TwoColourRule::Kind::Preferred, before.colorBit0, before.colorBit1}, 0})
                    : convert::readFourColourCells(file, type, 0, viewColours(before));
            for (int y = 0; y < state.mapHeight; ++y)
                for (int x = 0; x < state.mapWidth; ++x)
                    if (x >= grid.columns || y >= grid.rows)
                        require(cellOfGlyph(&state.charset[8 * static_cast<std::size_t>(mapCell(state, x, y))]) == 0,
                                "a cell around the picture shows a glyph that is not empty");
        }
    }
    return 0;
}
