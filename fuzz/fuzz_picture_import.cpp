// Picture import of any file: the converter's reading and the exact, fitted
// and matched import over its cells, then the same file dropped on the
// editor's map; each also as a screen of a four-colour view (ANTIC 5's tall
// cells and its COLPF3 for BMP files, C64 multicolour for PNG ones), and as
// a screen in a machine's cell colours. Whatever the bytes, the result keeps
// its promises or the picture is refused with a message; nothing else
// changes.
//
// Input: byte 0 flags (bit 0 BMP rather than PNG, bits 1-2 the scale 0..3,
// bits 3-4 the colour rule, bits 5-6 exact, fit, match or match with
// inverses, bit 7 the editor's answer to the fit question), byte 1 the first
// code (its low two bits also the machine of the cell colours: the C64 in
// hi-res, in multicolour, the ZX Spectrum, the PC; its top bit palette
// colours exactly rather than within the tolerance), byte 2 the glyph
// budget, then the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <vector>

#include "convert/formats.h"
#include "convert/picture_cells.h"
#include "core/charset_picture.h"
#include "core/coloured_import.h"
#include "core/text_codes.h"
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

struct ColourMachine {
    CellColourModel model;
    CharView view;
    const char* name;
};
constexpr ColourMachine kColourMachines[] = {
    {CellColourModel::C64, CharView::HiRes, "c64"},
    {CellColourModel::C64, CharView::C64Multicolour, "c64"},
    {CellColourModel::Spectrum, CharView::HiRes, "zx"},
    {CellColourModel::Pc, CharView::HiRes, "cga"},
};

// The pixels of the cells' picture that the machine shows otherwise,
// counted on the map's own picture.
std::uint64_t drawnError(const ColouredCells& cells, const ColouredImport& im)
{
    const RgbImage drawn = drawColouredMapPicture(im.picture.charset, im.picture.codes, im.colours, im.picture.columns,
                                                  im.picture.rows, false, cells.model, cells.view, im.c64Shared, 1);
    const std::span<const Rgb> palette = cellPalette(cells.model);
    std::uint64_t wrong = 0;
    for (std::size_t i = 0; i < cells.pixels.pixels.size(); ++i)
        wrong += unpackRgb(drawn.data()[i]) != palette[cells.pixels.pixels[i]];
    return wrong;
}

// What an import in colour promises whatever the picture.
void checkColouredImport(const ColouredCells& cells, const ColouredImport& im, int first, int budget, bool matched)
{
    checkImport(cells.grid, im.picture, first, budget, true);
    require(im.colours.size() == cells.grid.cells.size(), "one colour a cell");
    require(cells.pixels.width == 8 * cells.grid.columns && cells.pixels.height == 8 * cells.grid.rows,
            "the picture at scale 1 is not the grid's");
    for (std::size_t k = 0; k < im.picture.codes.size() && !matched; ++k)
        require(im.picture.codes[k] >= first && im.picture.codes[k] < first + budget, "code outside the glyphs written");
    const std::uint64_t wrong = drawnError(cells, im);
    require(wrong == im.picture.error, "error is not the pixels the machine shows otherwise");
    require(wrong >= cells.colourError, "fewer pixels wrong than the colours leave");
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

    // In a machine's colours: exact colours refuse or show every cell as
    // drawn; the glyphs exactly, fitted (no worse than the most used kept)
    // or matched.
    const ColourMachine& machine = kColourMachines[first & 3];
    const int tolerance = first & 0x80 ? 0 : kDefaultPaletteTolerance;
    try {
        CellColouring how;
        how.model = machine.model;
        how.view = machine.view;
        how.scale = reading.scale;
        const int method = (flags >> 5) & 3;
        how.fit = method != 0;
        IndexedPicture entries = convert::readPaletteEntries(file, type, how.model, tolerance);
        for (const std::uint8_t e : entries.pixels)
            require(e < 16, "a palette entry past 16");
        const ColouredCells cells = colourCells(std::move(entries), how);
        require(how.fit || cells.colourError == 0, "exact colours that leave pixels wrong");
        const int shown = std::min(budget, 256 - first);
        if (method == 0) {
            try {
                checkColouredImport(cells, importColouredExact(cells, first, budget), first, shown, false);
            } catch (const TooManyCells& e) {
                require(e.distinct > e.budget, "refused within the budget");
            }
        } else if (method == 1) {
            const ColouredImport im = importColouredFitted(cells, first, budget);
            checkColouredImport(cells, im, first, shown, false);
            ColouredImport baseline = im;
            baseline.picture = importMostUsed(cells.grid, first, budget);
            require(im.picture.error <= drawnError(cells, baseline), "fit worse than the baseline");
        } else {
            CharsetBuffer font{};
            for (int i = 0; i < kCharsetBytes; ++i)
                font[i] = static_cast<std::uint8_t>(i * 97 + 13);
            const bool inverse = method == 3;
            const ColouredImport im = importColouredMatched(cells, font, inverse);
            // With inverses the codes 128..255 show the inverses of 0..127.
            if (inverse)
                for (int i = 0; i < kCharsetBytes / 2; ++i)
                    font[kCharsetBytes / 2 + i] = static_cast<std::uint8_t>(~font[i]);
            ColouredImport drawn = im;
            drawn.picture.charset = font;
            require(drawnError(cells, drawn) == im.picture.error, "error is not the pixels the machine shows otherwise");
        }
    } catch (const convert::ConvertError&) {
    } catch (const PictureError&) {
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
        state.textMachine = textCodesIndex(machine.name);
        for (int i = 0; i < kMapCells; ++i)
            state.characterMap[i] = i % 256;
        const EditorState before = state;
        testing::FakeHost host;
        host.yesNoAnswers.push_back(flags & 0x80);
        require(dropPicture(state, host, DropCanvas::Map, path), "a picture drop left to the file loaders");
        const bool changed = state.charset != before.charset || state.characterMap != before.characterMap ||
                             state.mapWidth != before.mapWidth || state.mapHeight != before.mapHeight ||
                             state.cellColours != before.cellColours || state.c64Colours != before.c64Colours ||
                             state.cellColoursShown != before.cellColoursShown;
        require(host.messages.size() <= 1, "more than one message box");
        require(!(changed && !host.messages.empty()), "a refused picture changed the editor");
        if (changed) {
            bool preset = false;
            for (const MapSize m : kMapSizePresets)
                preset = preset || (m.columns == state.mapWidth && m.rows == state.mapHeight);
            require(preset, "the map size is not one of the five");
            for (const std::int32_t cell : state.characterMap)
                require(cell >= 0 && cell <= 255, "a cell outside 0..255");
            // Around a smaller picture every cell shows an empty glyph. A
            // picture in colour, imported exactly, shows as drawn.
            std::optional<CellGrid> grid;
            if (state.cellColoursShown) {
                require(cellColoursShowIn(cellColourModel(before), view), "colours where the view shows none");
                CellColouring how;
                how.model = cellColourModel(before);
                how.view = view;
                how.shared = CellColouring::Shared::Preferred;
                std::copy_n(before.c64Colours.begin(), 3, how.c64Shared.begin());
                const ColouredCells cells =
                    colourCells(convert::readPaletteEntries(file, type, how.model, kDefaultPaletteTolerance), how);
                if (host.questions.empty()) {
                    ColouredImport im;
                    im.model = cells.model;
                    im.view = cells.view;
                    im.c64Shared = {state.c64Colours[0], state.c64Colours[1], state.c64Colours[2]};
                    im.picture.charset = state.charset;
                    im.picture.columns = cells.grid.columns;
                    im.picture.rows = cells.grid.rows;
                    for (int y = 0; y < cells.grid.rows; ++y)
                        for (int x = 0; x < cells.grid.columns; ++x) {
                            im.picture.codes.push_back(static_cast<std::uint8_t>(mapCell(state, x, y)));
                            im.colours.push_back(cellColour(state, x, y));
                        }
                    require(drawnError(cells, im) == 0, "a picture in colour imported exactly shows otherwise");
                }
                grid = cells.grid;
            } else {
                require(state.cellColours == before.cellColours, "a picture without colours changed the cells' colours");
                grid = view == CharView::HiRes
                           ? convert::readPictureCells(
                                 file, type, {{TwoColourRule::Kind::Preferred, before.colorBit0, before.colorBit1}, 0})
                           : convert::readFourColourCells(file, type, 0, viewColours(before));
            }
            for (int y = 0; y < state.mapHeight; ++y)
                for (int x = 0; x < state.mapWidth; ++x)
                    if (x >= grid->columns || y >= grid->rows)
                        require(cellOfGlyph(&state.charset[8 * static_cast<std::size_t>(mapCell(state, x, y))]) == 0,
                                "a cell around the picture shows a glyph that is not empty");
        }
    }
    return 0;
}
