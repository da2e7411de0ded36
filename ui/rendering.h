// Everything the editor draws and every text it shows about the charset:
// the overview with its cursor highlight, the pixel editor and its data text,
// the character map, the two titles and the range labels.
#pragma once

#include <array>
#include <cstdint>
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
    // Eight pixels: one half of a glyph row byte (a nibble) drawn two pixels per bit.
    struct alignas(32) HalfRowPattern {
        std::uint32_t px[8];
    };
    // Sixteen pixels: the top line of a map cell under the grid.
    struct alignas(64) CellRowPattern {
        std::uint32_t px[16];
    };

    void updatePatterns();
    void renderCellRow(RgbImage& image, int top, const std::uint8_t* const* glyphs, int count, bool grid);
    void renderOverviewImage();
    void renderEditorCanvas();
    void renderMapCanvas();

    EditorState& state_;
    Platform& platform_;
    // Built from the colours they were last drawn with; rebuilt when those change.
    std::uint32_t patternBit0_ = 0;
    std::uint32_t patternBit1_ = 0;
    std::array<HalfRowPattern, 16> halfPatterns_{};
    // Left halves under the map grid: its dotted left line starts each even
    // image row with colorBit0 and each odd one with colorBit1.
    std::array<HalfRowPattern, 16> gridEvenLeftPatterns_{};
    std::array<HalfRowPattern, 16> gridOddLeftPatterns_{};
    CellRowPattern gridTopPattern_{};
};

}  // namespace tilvero
