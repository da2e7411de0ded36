// The data an undo step covers, the glyphs, the whole map capacity with its
// cells' colours and the two colours, as one value the tests compare byte
// for byte.
#pragma once

#include "core/editor_state.h"

namespace tilvero::testing {

struct EditorData {
    CharsetBuffer charset;
    CharacterMap map;
    CellColourPlane cellColours;
    Rgb colorBit0, colorBit1;
    friend bool operator==(const EditorData&, const EditorData&) = default;
};

inline EditorData dataOf(const EditorState& s) { return {s.charset, s.characterMap, s.cellColours, s.colorBit0, s.colorBit1}; }

}  // namespace tilvero::testing
