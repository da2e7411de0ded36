// Everything the editor draws and every text it shows about the charset:
// the overview with its cursor highlight, the pixel editor and its data text,
// the character map, the two titles and the range labels.
#pragma once

#include <string>

#include "core/editor_state.h"
#include "core/rgb_image.h"
#include "ui/platform.h"

namespace tilvero {

// Texts, kept apart so they can be checked on their own.
std::string mainWindowTitle(const EditorState& state);  // titleBase + " " + code text
std::string dataFieldText(const EditorState& state);    // "0,24,36,66,126,66,66,0"
std::string rangeBeginLabelText(int position);          // "BeginRange:65:A"
std::string rangeEndLabelText(int position);            // "End range:5"
std::string mapWindowTitle(const EditorState& state, int column, int row);

class Renderer {
public:
    Renderer(EditorState& state, Platform& platform);

    void redrawOverview();
    void drawCursorHighlight();
    void redrawEditor();
    void redrawMap();
    void refreshCharset();
    void moveCursor(int dx, int dy);
    void updateRangeLabels();
    void showOverviewHover(int px, int py);
    void showDragPreview(int px, int py);
    void showMapHover(int column, int row);

    // The retained picture of all 256 glyphs, and what each canvas shows.
    // The map canvas image has the largest map's size; only its top-left
    // 16*mapWidth x 16*mapHeight is drawn and shown.
    RgbImage overviewImage{256, 256};
    RgbImage overviewCanvas{256, 256};
    RgbImage editorCanvas{128, 128};
    RgbImage mapCanvas{1280, 800};

private:
    EditorState& state_;
    Platform& platform_;
};

}  // namespace tilvero
