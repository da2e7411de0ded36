// The data an undo step covers, the glyphs and the whole map capacity, as
// one value the tests compare byte for byte.
#pragma once

#include "core/editor_state.h"

namespace tilvero::testing {

struct EditorData {
    CharsetBuffer charset;
    CharacterMap map;
    friend bool operator==(const EditorData&, const EditorData&) = default;
};

inline EditorData dataOf(const EditorState& s) { return {s.charset, s.characterMap}; }

}  // namespace tilvero::testing
