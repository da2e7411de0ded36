// Colour per map cell as three machines keep it, one byte a cell beside the
// character map: the C64's colour RAM (a colour 0..15), the ZX Spectrum's
// attribute byte (INK bits 0..2, PAPER 3..5, BRIGHT 6, FLASH 7) and the PC
// text mode's attribute byte (foreground bits 0..3, background 4..6, blink
// 7). The byte is the same for every machine; what it means is the machine's.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/editor_state.h"

namespace tilvero {

enum class CellColourModel : std::uint8_t { None, C64, Spectrum, Pc };

// The model of a machine of the text-code tables, by its short name ("c64",
// "zx", "cga", "cp866"); None for the machines that keep no colour a cell
// (the Atari's is the code's bit 7, which its views already show).
CellColourModel cellColourModelOf(std::string_view machineName);
// The model of the state's machine.
CellColourModel cellColourModel(const EditorState& state);
std::string_view cellColourModelName(CellColourModel model);  // "c64", "zx", "pc"; empty for None
std::string_view cellColourModelTitle(CellColourModel model);  // "C64", "ZX Spectrum", "PC"; empty for None

// What painting the map writes: the paint mode's, but only codes for a
// machine that keeps no colour a cell.
bool paintsCodes(const EditorState& state);
bool paintsColours(const EditorState& state);

// Each model's 16 colours, by palette index: the C64's Pepto palette; the
// Spectrum's colours 0..7 at the ULA's normal level, then 8..15 bright
// (black twice); the CGA's, with dark yellow shown as brown.
std::span<const Rgb> cellPalette(CellColourModel model);

// How one map cell is drawn: hi-res (a bit a pixel, colour[0] clear,
// colour[1] set) or, in the C64's multicolour view, a multicolour cell (a
// pair a pixel, colour[0..3]).
struct CellLook {
    bool pairs = false;
    std::array<Rgb, 4> colour{};
    friend bool operator==(const CellLook&, const CellLook&) = default;
};

// Whether the model's colours show in the view: the three models in
// hi-res, the C64's also in its multicolour view.
bool cellColoursShowIn(CellColourModel model, CharView view);

// The look of a cell of that byte. c64Colours are the multicolour view's
// $D021, $D022, $D023 (palette indexes); the C64's hi-res cells take $D021
// as their background. A Spectrum cell is drawn in its first flash phase
// (ink and paper not swapped), a PC cell in blink's visible phase.
CellLook cellLook(CellColourModel model, CharView view, std::uint8_t colour,
                  std::span<const std::uint8_t> c64Colours);

// The parts of a byte, and the byte made of them.
struct CellColourParts {
    int ink = 0;     // C64: the colour; Spectrum INK 0..7; PC foreground 0..15
    int paper = 0;   // Spectrum PAPER 0..7; PC background 0..7; C64 none
    bool bright = false;  // Spectrum
    bool flag = false;    // Spectrum FLASH, PC blink
};
CellColourParts cellColourParts(CellColourModel model, std::uint8_t colour);
std::uint8_t cellColourOf(CellColourModel model, const CellColourParts& parts);

}  // namespace tilvero
