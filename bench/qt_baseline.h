// The renderer a typical Qt editor would write: QPainter::fillRect for the
// background and for every set glyph pixel, one-pixel rectangles for the
// highlight and the grids. Kept as the yardstick for the real renderer.
#pragma once

#include <QImage>

#include "core/editor_state.h"

namespace tilvero::bench {

class QtBaselineRenderer {
public:
    QtBaselineRenderer();
    // The same pictures as a charset refresh: overview image, overview canvas
    // with the highlight, pixel editor, and the active map.
    void refreshCharset(const EditorState& state);

    QImage overviewImage, overviewCanvas, editorCanvas, mapCanvas;
};

}  // namespace tilvero::bench
