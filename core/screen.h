// A text screen as the machines' own files keep it: a charset, a code a cell
// and a colour a cell (core/cell_colours.h), row by row. The converter's
// screen formats read and write it; the editor's map and its colour plane
// are one.
#pragma once

#include <cstdint>
#include <vector>

#include "core/cell_colours.h"
#include "core/editor_state.h"

namespace tilvero {

struct Screen {
    int columns = 0;
    int rows = 0;
    CharsetBuffer charset{};
    std::vector<std::uint8_t> codes;    // columns * rows, row by row
    std::vector<std::uint8_t> colours;  // the same cells' colours
    CellColourModel model = CellColourModel::None;
    // The C64's shared colours: $D020 (border), $D021, $D022, $D023.
    std::uint8_t c64Border = 14;
    std::array<std::uint8_t, 3> c64Shared{6, 1, 2};
    bool c64Multicolour = false;  // $D016's multicolour bit
};

}  // namespace tilvero
