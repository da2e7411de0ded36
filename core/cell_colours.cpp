/*
 * Converts between a map cell's single colour byte and the colours it stands for, under one of
 * three models, and decides whether painting the map writes codes, colours or both. A machine's
 * name, or the editor state by way of the text-code tables, gives the model, and the model selects
 * both the bit layout and the palette. cellLook joins the two: it splits the byte with
 * cellColourParts and looks the parts up in cellPalette. The model None has no palette and a
 * default look, and its byte passes through both conversions unchanged. The functions keep no
 * state of their own.
 */
#include "core/cell_colours.h"

#include "core/char_view.h"
#include "core/text_codes.h"

namespace tilvero {
namespace {

// The ULA's two levels: 0xD7 normal, 0xFF bright. The colour number's bits
// are green, red, blue from the top; bright black is black.
constexpr Rgb spectrum(int colour, std::uint8_t level)
{
    // The initialiser runs red, green, blue while the number's bits run green, red, blue, so bit 1
    // is tested before bit 2. Colour 6 at level 0xD7 has both set and gives {0xD7, 0xD7, 0},
    // yellow.
    return {std::uint8_t(colour & 2 ? level : 0), std::uint8_t(colour & 4 ? level : 0),
            std::uint8_t(colour & 1 ? level : 0)};
}

// Entry c + 8 must be the bright form of entry c, because cellLook adds 8 to the index for BRIGHT.
constexpr std::array<Rgb, 16> kSpectrumPalette = {
    spectrum(0, 0xD7), spectrum(1, 0xD7), spectrum(2, 0xD7), spectrum(3, 0xD7),
    spectrum(4, 0xD7), spectrum(5, 0xD7), spectrum(6, 0xD7), spectrum(7, 0xD7),
    spectrum(0, 0xFF), spectrum(1, 0xFF), spectrum(2, 0xFF), spectrum(3, 0xFF),
    spectrum(4, 0xFF), spectrum(5, 0xFF), spectrum(6, 0xFF), spectrum(7, 0xFF),
};

// The CGA's 16 colours as its monitors show them: colour 6 is brown, its
// green halved, not the dark yellow of the plain signal.
constexpr std::array<Rgb, 16> kCgaPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

struct ModelName {
    std::string_view machine;
    CellColourModel model;
};
// Two machine names share the PC model. A name without a row here ends up as None, so its cells
// have no colours.
constexpr ModelName kModels[] = {
    {"c64", CellColourModel::C64}, {"zx", CellColourModel::Spectrum},
    {"cga", CellColourModel::Pc},  {"cp866", CellColourModel::Pc},
};

}  // namespace

CellColourModel cellColourModelOf(std::string_view machineName)
{
    for (const ModelName& m : kModels)
        if (m.machine == machineName)
            return m.model;
    return CellColourModel::None;
}

CellColourModel cellColourModel(const EditorState& state)
{
    // A negative index would turn into a huge size_t in the cast below, so the single comparison
    // with size() covers both ends of the table.
    const auto tables = textCodeTables();
    const auto i = static_cast<std::size_t>(state.textMachine);
    return i < tables.size() ? cellColourModelOf(tables[i].name) : CellColourModel::None;
}

bool paintsCodes(const EditorState& state)
{
    // Without a colour model the codes are painted whatever the mode says. This test and the one
    // in paintsColours can't both fail, so painting always writes something.
    return state.paintMode != PaintMode::Colours || cellColourModel(state) == CellColourModel::None;
}

bool paintsColours(const EditorState& state)
{
    return state.paintMode != PaintMode::Codes && cellColourModel(state) != CellColourModel::None;
}

std::string_view cellColourModelName(CellColourModel model)
{
    switch (model) {
    case CellColourModel::C64: return "c64";
    case CellColourModel::Spectrum: return "zx";
    case CellColourModel::Pc: return "pc";
    case CellColourModel::None: break;
    }
    return {};
}

std::string_view cellColourModelTitle(CellColourModel model)
{
    switch (model) {
    case CellColourModel::C64: return "C64";
    case CellColourModel::Spectrum: return "ZX Spectrum";
    case CellColourModel::Pc: return "PC";
    case CellColourModel::None: break;
    }
    return {};
}

std::span<const Rgb> cellPalette(CellColourModel model)
{
    // The Spectrum and PC spans view constants with static storage, so a caller may keep them.
    // None yields an empty span, which cellLook tests for.
    switch (model) {
    case CellColourModel::C64: return machinePalette(Machine::C64);
    case CellColourModel::Spectrum: return kSpectrumPalette;
    case CellColourModel::Pc: return kCgaPalette;
    case CellColourModel::None: break;
    }
    return {};
}

bool cellColoursShowIn(CellColourModel model, CharView view)
{
    if (model == CellColourModel::None)
        return false;
    return view == CharView::HiRes || (view == CharView::C64Multicolour && model == CellColourModel::C64);
}

CellColourParts cellColourParts(CellColourModel model, std::uint8_t colour)
{
    CellColourParts parts;
    switch (model) {
    // The upper four bits are dropped here, so a C64 byte with any of them set does not survive a
    // trip through the parts and back.
    case CellColourModel::C64: parts.ink = colour & 15; break;
    case CellColourModel::Spectrum:
        // As an example, 0x46 is ink 6, paper 0, bright, no flash. The PC layout below reads the
        // same byte as ink 6 on paper 4, so a byte must be split and rebuilt under the same model.
        parts.ink = colour & 7;
        parts.paper = (colour >> 3) & 7;
        parts.bright = (colour & 0x40) != 0;
        parts.flag = (colour & 0x80) != 0;
        break;
    case CellColourModel::Pc:
        parts.ink = colour & 15;
        parts.paper = (colour >> 4) & 7;
        parts.flag = (colour & 0x80) != 0;
        break;
    case CellColourModel::None: parts.ink = colour; break;
    }
    return parts;
}

std::uint8_t cellColourOf(CellColourModel model, const CellColourParts& parts)
{
    switch (model) {
    case CellColourModel::C64: return static_cast<std::uint8_t>(parts.ink & 15);
    case CellColourModel::Spectrum:
        // Masking each part keeps an oversized value out of its neighbour's bits: ink 9 becomes 1
        // instead of spilling into PAPER.
        return static_cast<std::uint8_t>((parts.ink & 7) | (parts.paper & 7) << 3 | (parts.bright ? 0x40 : 0) |
                                         (parts.flag ? 0x80 : 0));
    case CellColourModel::Pc:
        // The bright member is ignored for the PC, whose bright foregrounds are already inks
        // 8..15.
        return static_cast<std::uint8_t>((parts.ink & 15) | (parts.paper & 7) << 4 | (parts.flag ? 0x80 : 0));
    case CellColourModel::None: break;
    }
    return static_cast<std::uint8_t>(parts.ink);
}

CellLook cellLook(CellColourModel model, CharView view, std::uint8_t colour, std::span<const std::uint8_t> c64Colours)
{
    CellLook look;
    const std::span<const Rgb> palette = cellPalette(model);
    // Leaving here keeps the lookups below from indexing an empty palette.
    if (palette.empty())
        return look;
    const CellColourParts parts = cellColourParts(model, colour);
    switch (model) {
    case CellColourModel::C64: {
        // A slot missing from c64Colours counts as entry 0, and the mask keeps larger values
        // within the 16 colours.
        const auto shared = [&](std::size_t slot) { return palette[(slot < c64Colours.size() ? c64Colours[slot] : 0) & 15]; };
        look.colour[0] = shared(0);
        // In the multicolour view, bit 3 of the colour picks the kind of cell and the low three
        // bits its own colour. Colour 10 gives a cell of pairs with palette[2] for pair 11; colour
        // 2 gives a hi-res cell in palette[2]. In the hi-res view, 10 is simply palette[10].
        if (view == CharView::C64Multicolour && (parts.ink & 8)) {
            look.pairs = true;
            look.colour[1] = shared(1);
            look.colour[2] = shared(2);
            look.colour[3] = palette[parts.ink & 7];
        } else {
            look.colour[1] = palette[parts.ink];
        }
        break;
    }
    case CellColourModel::Spectrum: {
        // BRIGHT lifts ink and paper together: 0x46 draws palette[14] on palette[8].
        const int level = parts.bright ? 8 : 0;
        look.colour[0] = palette[parts.paper + level];
        look.colour[1] = palette[parts.ink + level];
        break;
    }
    case CellColourModel::Pc:
        look.colour[0] = palette[parts.paper];
        look.colour[1] = palette[parts.ink];
        break;
    case CellColourModel::None: break;
    }
    return look;
}

}  // namespace tilvero
