// The ten whole-glyph transforms, applied to the current glyph or the range.
#pragma once

#include "core/editor_state.h"
#include "core/host.h"

namespace tilvero {

enum class GlyphOp : int {
    Invert = 0,
    Clear = 1,
    FlipLeftRight = 2,
    ShiftLeft = 3,
    ShiftRight = 4,
    ShiftUp = 5,
    ShiftDown = 6,
    FlipUpDown = 7,
    RotateClockwise = 8,
    RotateAnticlockwise = 9,
};

// Transforms glyph currentChar, or every glyph of effectiveRange() while the
// range is enabled, then refreshes once. An unknown code changes nothing but
// still refreshes.
void applyGlyphOp(EditorState& state, EditorHost& host, GlyphOp op);

}  // namespace tilvero
