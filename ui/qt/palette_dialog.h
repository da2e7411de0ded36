// The "Colours…" dialog of a four-colour view: each of the machine's colour
// slots takes an entry of its palette.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/char_view.h"

class QWidget;

namespace tilvero {

// Modal. The slots are radio buttons named "slot-N", the palette's entries
// buttons named "entry-N" (greyed where the chosen slot cannot take them);
// a click on an entry gives it to the chosen slot. The entries chosen, one a
// slot, or nothing when cancelled.
std::optional<std::vector<std::uint8_t>> runMachineColoursDialog(QWidget* parent, Machine machine,
                                                                 std::span<const std::uint8_t> current);

}  // namespace tilvero
