// Everything the editor draws and every text it shows about the charset:
// the overview with its cursor highlight, the pixel editor and its data text,
// the character map, the two titles and the range labels. The renderer
// remembers what each picture shows and redraws only what changes, yet every
// operation leaves its whole surface exactly as a full redraw would.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

#include "core/cell_colours.h"
#include "core/char_view.h"
#include "core/editor_state.h"
#include "core/rgb_image.h"
#include "ui/platform.h"

namespace tilvero {

// Texts, kept apart so they can be checked on their own.
std::string mainWindowTitle(const EditorState& state);  // titleBase + " " + code text
std::string dataFieldText(const EditorState& state);    // "0,24,36,66,126,66,66,0"
std::string rangeBeginLabelText(int position);          // "BeginRange:65:A"
std::string rangeEndLabelText(int position);            // "End range:5"
// The hover text: "Character map (3,2):35[23]".
std::string mapWindowTitle(const EditorState& state, int column, int row);

// The stores that draw glyph cells: the widest the processor has, or those
// of the baseline instruction set alone. Both draw the same pixels; the
// choice is there so that tests can check the one the machine does not pick.
enum class CellStores { Widest, Baseline };
void setCellStores(CellStores stores);

class Renderer {
public:
    Renderer(EditorState& state, Platform& platform);

    void redrawOverview();
    void drawCursorHighlight();
    void redrawEditor();
    void redrawMap();
    void refreshCharset();
    void moveCursor(int dx, int dy);
    // The main window's title again, as the last cursor move wrote it (the
    // title base before the first), with the pen in a four-colour view.
    void showTitle();
    void updateRangeLabels();
    void showOverviewHover(int px, int py);
    void showDragPreview(int px, int py);
    void showMapHover(int column, int row);

    // Forgets what the pictures are known to show: the next drawing of each
    // renders it whole and reports the whole canvas.
    void invalidate();

    // The map is about to be shown: its canvas image exists from now on,
    // large enough for the largest map in the current view, and the next map
    // redraw draws it whole. Until the first call the image is empty and a
    // map redraw has nothing to draw.
    void prepareMapCanvas();
    bool mapCanvasPrepared() const { return mapCanvas.width() > 0; }
    // The height of a map cell in the current view: 16, or 32 in ANTIC 5.
    int mapCellHeight() const;

    // The retained picture of all 256 glyphs: the glyphs and colours it was
    // last drawn with, which make it whole, so its pixels are not kept but
    // made where a picture of it is needed (the canvas, the saved image).
    RgbImage overviewImage() const;
    // What each canvas shows. The map canvas image has the largest map's
    // size once prepared; only its top-left 16*mapWidth x
    // mapCellHeight()*mapHeight is drawn and shown.
    RgbImage overviewCanvas{256, 256};
    RgbImage editorCanvas{128, 128};
    RgbImage mapCanvas;

private:
    // Sixteen pixels: one glyph row byte drawn two image pixels per glyph pixel.
    struct alignas(64) RowPattern {
        std::uint32_t px[16];
    };
    // The view and its colours by pixel value (hi-res: 0 and 1).
    struct Colours {
        CharView view = CharView::HiRes;
        std::array<std::uint32_t, 5> colour{};
        friend bool operator==(const Colours&, const Colours&) = default;
    };
    // How a cell is painted: the row patterns of its colours, by row byte,
    // and the grid's dots in them (the left line's colour on even and on
    // odd image rows, the cell's top line, and that line with the two
    // colours swapped for the text cursor's cell). The overview and most map
    // cells share one; the map cells showing colour 4 (the Atari's COLPF3
    // for codes 128..255) have another; with cell colours shown, each
    // colour byte in use has its own.
    struct alignas(64) CellPaint {
        std::array<RowPattern, 256> row{};
        std::array<std::uint32_t, 16> gridTop{}, gridTopInverted{};
        std::uint32_t gridLeftEven = 0, gridLeftOdd = 0;
    };
    // Whether the map shows each cell's colour byte, and what it is read as.
    struct CellColouring {
        bool shown = false;
        CellColourModel model = CellColourModel::None;
        CharView view = CharView::HiRes;
        std::array<std::uint8_t, 3> c64Shared{};  // $D021..$D023
        friend bool operator==(const CellColouring&, const CellColouring&) = default;
    };
    // What was drawn over the overview image on the canvas, besides the highlight.
    struct OverviewFeedback {
        enum class Kind { None, Hover, Drag } kind = Kind::None;
        int outlineCell = -1;            // 0..255; -1: none, or off the canvas
        int previewX = 0, previewY = 0;  // the drag preview's top-left
        int sourceX = 0, sourceY = 0;    // its origin in the overview image
        friend bool operator==(const OverviewFeedback&, const OverviewFeedback&) = default;
    };
    using CellSet = std::bitset<256>;

    Colours currentColours() const;
    void updatePatterns();
    // The grid's two colours as they are, or swapped (the text cursor's cell).
    enum class GridInk { Plain, Inverted };
    // paints[i]: how cell i is painted.
    static void renderCellRow(RgbImage& image, int left, int top, const std::uint8_t* const* glyphs,
                              const CellPaint* const* paints, int count, bool grid, int rowRepeat,
                              GridInk ink = GridInk::Plain);
    template <int Lines>
    static void renderCellRows(RgbImage& image, int left, int top, const std::uint8_t* const* glyphs,
                               const CellPaint* const* paints, int count, bool grid, GridInk ink);
    // Glyphs of the overview image, as it shows them, in cells of a picture.
    void renderOverviewCells(RgbImage& image, const CellSet& cells) const;
    CellColouring currentColouring() const;
    // The paints of the colour bytes are for one colouring: a redraw names
    // its own once, and the paints of another are forgotten.
    void useColouring(const CellColouring& colouring);
    // The paint of a colour byte in that colouring, built when first used.
    const CellPaint* colourPaint(std::uint8_t colour);
    void renderOverviewImage();
    bool renderEditorCanvas();
    void renderMapCanvas(bool keepOutline);
    void paintHighlight();
    void drawOverviewCanvas(const OverviewFeedback& feedback, const RgbImage* dragImage);
    CellSet cellsUnder(const OverviewFeedback& feedback) const;
    void redrawMapKeepingOutline(bool keepOutline);
    // The dashed outlines on the map: the selection's, then the floating
    // block's, each held to the cells drawn; empty where there is none.
    struct MapOutlines {
        std::array<CellRect, 2> rects{};
        friend bool operator==(const MapOutlines&, const MapOutlines&) = default;
    };
    MapOutlines currentOutlines(int width, int height) const;
    static void markFrameCells(const CellRect& r, std::bitset<kMapCells>& cells);
    void drawDashedFrame(const CellRect& r, int cellHeight, int row, int fromColumn, int toColumn);
    // The map's codes and colours with a floating block over them, made
    // when a block first floats.
    struct FloatingCells {
        CharacterMap codes;
        CellColourPlane colours;
    };
    std::unique_ptr<FloatingCells> floatingCells_;
    MapOutlines mapOutlines_;

    EditorState& state_;
    Platform& platform_;
    std::string titleText_;  // the code text of the last cursor move; empty before it
    // Built from the colours they were last drawn with; rebuilt when those change.
    bool patternsBuilt_ = false;
    Colours patternColours_;
    CellPaint patterns_{};
    std::unique_ptr<CellPaint> colour4Patterns_;  // the views with colour 4 only
    // The paints of the colour bytes, for the colouring they were built in.
    CellColouring paintsColouring_;
    std::array<std::unique_ptr<CellPaint>, 256> colourPaints_;

    // What each picture shows, so that a redraw renders only the cells whose
    // picture changes. A picture not known renders whole.
    // Created black: glyphs of nothing in colours of black.
    bool overviewImageKnown_ = false;
    Colours overviewImageColours_;
    CharsetBuffer overviewImageGlyphs_{};  // the glyphs as the overview image shows them
    // The overview image's paint is the patterns' while it shows their
    // colours, else (its drawing refused since, or never done) this one.
    std::unique_ptr<CellPaint> overviewImageOwnPaint_;
    const CellPaint& overviewImagePaint() const;

    bool overviewCanvasKnown_ = false;
    // Cells to copy again: their image changed, or a highlight was drawn on
    // them outside the tracked drawings.
    CellSet overviewCanvasStale_;
    int overviewHighlightCell_ = -1;
    OverviewFeedback overviewFeedback_;

    bool editorKnown_ = false;
    Colours editorColours_;
    std::array<std::uint8_t, 8> editorGlyph_{};

    bool mapKnown_ = false;
    Colours mapColours_;
    bool mapGrid_ = false;
    int mapWidth_ = 0, mapHeight_ = 0;
    CharsetBuffer mapGlyphs_{};                      // the glyphs as the map shows them
    std::array<std::uint8_t, kMapCells> mapCodes_{};  // the code each cell shows, at 51*x+y
    CellColouring mapColouring_;
    CellColourPlane mapCellColours_{};  // the colour byte each cell shows, while they are shown
    std::array<int, kGlyphCount> mapGlyphUses_{};     // active cells showing each code
    bool mapOutlineShown_ = false;  // the hover outline of this cell is on the map
    int mapOutlineColumn_ = 0, mapOutlineRow_ = 0;
    int mapTextCursorCell_ = -1;  // the cell (51*x+y) shown inverted as the text cursor, or -1
};

}  // namespace tilvero
