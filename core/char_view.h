// The ways of seeing the glyph bytes: hi-res, one pixel a bit, and the
// four-colour views of the C64 (multicolour characters) and the Atari (ANTIC
// modes 4 and 5), one pixel two wide a pair of bits. One table describes
// them; the machines' palettes and the colours each view draws with.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/editor_state.h"

namespace tilvero {

enum class Machine : std::uint8_t { None, C64, Atari };

// One row per view, in the order of CharView.
struct CharViewInfo {
    CharView view;
    std::string_view name;      // as tilvero-convert's --mode takes it
    Machine machine;
    int pixelBits;              // bits of a row byte that one pixel reads: 1 or 2
    int mapRowRepeat;           // 2: every map cell twice as high (ANTIC 5)
    std::uint8_t mapGlyphMask;  // a map code shows glyph code & mask: ANTIC 4/5 reach 128 glyphs
    bool colour4ForHighCodes;   // map codes 128..255 show pair 11 in colour 4 (COLPF3)
};

std::span<const CharViewInfo> charViews();
const CharViewInfo& charViewInfo(CharView view);
const CharViewInfo* charViewNamed(std::string_view name);
constexpr bool isFourColour(CharView view) { return view != CharView::HiRes; }

// The colours a view draws with, by pixel value: hi-res 0 (clear) and 1
// (set); a four-colour view 0..3, and colour 4 in place of 3 where the
// view's colour4ForHighCodes says so.
struct ViewColours {
    CharView view = CharView::HiRes;
    std::array<Rgb, 5> colour{};
    friend bool operator==(const ViewColours&, const ViewColours&) = default;
};

ViewColours hiResColours(Rgb bit0, Rgb bit1);
// What the state's current view draws with.
ViewColours viewColours(const EditorState& state);
// A four-colour view in its machine's start colours (those of EditorState).
ViewColours startColours(CharView view);

// The value of glyph pixel x (0..7, from the left) of a row byte: its bit in
// hi-res; in a four-colour view the pair that pixels 2p and 2p+1 share.
constexpr int pixelValue(CharView view, unsigned row, int x)
{
    return isFourColour(view) ? static_cast<int>((row >> (6 - (x & 6))) & 3u) : static_cast<int>((row >> (7 - x)) & 1u);
}

// The colour index that pixel value takes in a map cell showing `code`.
constexpr int mapColourIndex(const CharViewInfo& info, int value, int code)
{
    return value == 3 && info.colour4ForHighCodes && (code & 0x80) ? 4 : value;
}

// The colour index the map grid dots with besides colour 0: the set pixels'
// colour in hi-res, pair 11's in a four-colour view.
constexpr int gridInkIndex(CharView view) { return isFourColour(view) ? 3 : 1; }

// ---- Palettes ---------------------------------------------------------------

// The C64's 16 colours, or the Atari's 256 colour register values (its text
// modes show the even ones: 128 colours), from data/palettes/. Empty for
// Machine::None.
std::span<const Rgb> machinePalette(Machine machine);

// The colours a view sets, as the machine's registers: C64 00 $D021, 01
// $D022, 10 $D023, 11 colour RAM; Atari COLBK, COLPF0, COLPF1, COLPF2, COLPF3.
int colourSlotCount(Machine machine);
std::string_view colourSlotName(Machine machine, int slot);
// Whether a palette entry may be chosen for a slot: the C64's colour RAM
// gives a multicolour cell only colours 0..7; the Atari's odd values repeat
// the even ones.
bool slotTakesEntry(Machine machine, int slot, int entry);
// The state's palette entries for the machine's slots.
std::span<std::uint8_t> machineColours(EditorState& state, Machine machine);
std::span<const std::uint8_t> machineColours(const EditorState& state, Machine machine);

// ---- Row bytes as four pixels ---------------------------------------------------

// The four pairs in reverse order: a mirror about the vertical axis.
constexpr std::uint8_t reversePairs(std::uint8_t a)
{
    return static_cast<std::uint8_t>(((a & 0x03) << 6) | ((a & 0x0C) << 2) | ((a & 0x30) >> 2) | ((a & 0xC0) >> 6));
}
// Pair p (0..3 from the left) of the row set to value (0..3).
constexpr std::uint8_t withPair(std::uint8_t row, int pair, int value)
{
    const int shift = 6 - 2 * pair;
    return static_cast<std::uint8_t>((row & ~(3 << shift)) | ((value & 3) << shift));
}

}  // namespace tilvero
