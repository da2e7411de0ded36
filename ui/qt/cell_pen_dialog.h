// The "Pen colour…" dialog: the colour byte that painting, typing and new
// map cells write, chosen from the machine's palette as the machine's own
// byte has it (C64: one colour; Spectrum: ink, paper and bright; PC:
// foreground and background).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/cell_colours.h"

class QWidget;

namespace tilvero {

// Modal. Swatches named "ink-N" (the C64's colours, the Spectrum's INK, the
// PC's foreground) and "paper-N" (PAPER, background), a check box "bright"
// for the Spectrum, and a "preview" of the pen as the map shows it in that
// view (the C64's on $D021, of c64Colours' $D021..$D023); the bits the dialog
// does not show (FLASH, blink) keep their value. The byte chosen, or nothing
// when cancelled.
std::optional<std::uint8_t> runCellPenDialog(QWidget* parent, CellColourModel model, std::uint8_t current,
                                             CharView view, std::span<const std::uint8_t> c64Colours);

}  // namespace tilvero
