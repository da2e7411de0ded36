// The "Pen colour…" dialog: the colour byte that painting, typing and new
// map cells write, chosen from the machine's palette as the machine's own
// byte has it (C64: one colour; Spectrum: ink, paper and bright; PC:
// foreground and background).
#pragma once

#include <cstdint>
#include <optional>

#include "core/cell_colours.h"

class QWidget;

namespace tilvero {

// Modal. Swatches named "ink-N" (the C64's colours, the Spectrum's INK, the
// PC's foreground) and "paper-N" (PAPER, background), a check box "bright"
// for the Spectrum; the bits the dialog does not show (FLASH, blink) keep
// their value. The byte chosen, or nothing when cancelled.
std::optional<std::uint8_t> runCellPenDialog(QWidget* parent, CellColourModel model, std::uint8_t current);

}  // namespace tilvero
