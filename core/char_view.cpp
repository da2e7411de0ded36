/*
 * Describes the ways of viewing glyph bytes in one table and works out the colours each view draws
 * with. viewColours goes from the view to its table row, from the row to a machine, and from there
 * to the machine's palette and the entries the editor state holds for it. A view without a machine
 * takes the state's two hi-res colours instead. The slot functions tell how many entries a machine
 * has, what they are called and which values they accept.
 */
#include "core/char_view.h"

#include <algorithm>

#include "core/palette_data.h"

namespace tilvero {

namespace {

constexpr CharViewInfo kViews[] = {
    {CharView::HiRes, "hires", Machine::None, 1, 1, 0xFF, false},
    {CharView::C64Multicolour, "c64mc", Machine::C64, 2, 1, 0xFF, false},
    {CharView::Antic4, "antic4", Machine::Atari, 2, 1, 0x7F, true},
    {CharView::Antic5, "antic5", Machine::Atari, 2, 2, 0x7F, true},
};

// charViewInfo uses the enum's value as the row index, so a row out of place would give a view
// another one's pixel size and machine. The check runs at compile time.
constexpr bool viewsFollowTheirOrder()
{
    for (std::size_t i = 0; i < std::size(kViews); ++i)
        if (static_cast<std::size_t>(kViews[i].view) != i)
            return false;
    return true;
}
static_assert(viewsFollowTheirOrder(), "row i of the view table is view i");

constexpr std::string_view kC64Slots[] = {"00 background ($D021)", "01 ($D022)", "10 ($D023)", "11 colour RAM"};
constexpr std::string_view kAtariSlots[] = {"00 COLBK", "01 COLPF0", "10 COLPF1", "11 COLPF2",
                                            "11 of codes 128-255 COLPF3"};

ViewColours machineViewColours(CharView view, Machine machine, std::span<const std::uint8_t> entries)
{
    ViewColours colours;
    colours.view = view;
    const std::span<const Rgb> palette = machinePalette(machine);
    for (std::size_t slot = 0; slot < colours.colour.size(); ++slot) {
        // When there are fewer entries than colours, the last entry is repeated to fill the rest.
        // The entries and the palette must not be empty, since size() - 1 would wrap and the
        // modulo would divide by zero; viewColours keeps to this by handling Machine::None first.
        const std::size_t from = std::min(slot, entries.size() - 1);
        colours.colour[slot] = palette[entries[from] % palette.size()];
    }
    return colours;
}

}  // namespace

std::span<const CharViewInfo> charViews() { return kViews; }

const CharViewInfo& charViewInfo(CharView view)
{
    const auto i = static_cast<std::size_t>(view);
    // A value beyond the table falls back to row 0, the hi-res view.
    return i < std::size(kViews) ? kViews[i] : kViews[0];
}

const CharViewInfo* charViewNamed(std::string_view name)
{
    // The comparison is exact, case included, and an unknown name gives a null pointer the caller
    // has to check for.
    for (const CharViewInfo& info : kViews)
        if (info.name == name)
            return &info;
    return nullptr;
}

ViewColours hiResColours(Rgb bit0, Rgb bit1)
{
    ViewColours colours;
    colours.colour[0] = bit0;
    colours.colour[1] = bit1;
    return colours;
}

ViewColours viewColours(const EditorState& state)
{
    const CharViewInfo& info = charViewInfo(state.charView);
    if (info.machine == Machine::None)
        return hiResColours(state.colorBit0, state.colorBit1);
    return machineViewColours(info.view, info.machine, machineColours(state, info.machine));
}

ViewColours startColours(CharView view)
{
    // A default EditorState already holds the start colours, so they need no second definition
    // here.
    EditorState state;
    state.charView = view;
    return viewColours(state);
}

std::span<const Rgb> machinePalette(Machine machine)
{
    switch (machine) {
    case Machine::C64: return kPaletteC64;
    case Machine::Atari: return kPaletteAtariNtsc;
    case Machine::None: break;
    }
    return {};
}

int colourSlotCount(Machine machine)
{
    // The count of 0 for None makes the range checks in colourSlotName and slotTakesEntry refuse
    // each slot, so the code after them has just the C64 and the Atari to tell apart.
    return machine == Machine::C64 ? 4 : machine == Machine::Atari ? 5 : 0;
}

std::string_view colourSlotName(Machine machine, int slot)
{
    if (slot < 0 || slot >= colourSlotCount(machine))
        return {};
    return machine == Machine::C64 ? kC64Slots[slot] : kAtariSlots[slot];
}

bool slotTakesEntry(Machine machine, int slot, int entry)
{
    if (slot < 0 || slot >= colourSlotCount(machine) || entry < 0 ||
        entry >= static_cast<int>(machinePalette(machine).size()))
        return false;
    // Entry 8 is refused for slot 3 but accepted for slots 0..2, because bit 3 of the colour RAM
    // selects multicolour and is not part of the colour.
    if (machine == Machine::C64)
        return slot != 3 || entry < 8;
    return entry % 2 == 0;
}

std::span<std::uint8_t> machineColours(EditorState& state, Machine machine)
{
    switch (machine) {
    case Machine::C64: return state.c64Colours;
    case Machine::Atari: return state.atariColours;
    case Machine::None: break;
    }
    return {};
}

std::span<const std::uint8_t> machineColours(const EditorState& state, Machine machine)
{
    // The cast selects the other overload; without it this function would call itself forever.
    // That overload merely picks a member, and the result becomes a span of const at once.
    return machineColours(const_cast<EditorState&>(state), machine);
}

}  // namespace tilvero
