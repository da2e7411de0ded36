#include "ui/rendering.h"

#include <algorithm>
#include <cstring>

namespace tilvero {

namespace {

constexpr Rgb kHighlight{0, 255, 127};
constexpr Rgb kHoverOutline{0, 255, 0};
constexpr Rgb kPointerOutline{255, 0, 0};
constexpr std::uint32_t kGridWhite = packRgb({255, 255, 255});
constexpr std::uint32_t kGridBlack = packRgb({0, 0, 0});
constexpr int kCellPixels = 16;

std::string decimal(int v) { return std::to_string(v); }

std::string hex2(int v)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

// "'" + char(code) + "'", the form the title shows a character in.
std::string quoted(int code) { return {'\'', static_cast<char>(code), '\''}; }

std::string rangeLabelText(const char* prefix, int position)
{
    std::string text(prefix);
    text += decimal(position);
    if (position >= 32) {
        text += ':';
        text += static_cast<char>(position);
    }
    return text;
}

void copyHalf(std::uint32_t* dst, const std::uint32_t* pattern) { std::memcpy(dst, pattern, 8 * sizeof(std::uint32_t)); }

// Outlines the 16 x 16 cell holding pixel (px, py). A cell off the picture
// is skipped: the outline's far edge would overflow near INT_MAX.
void outlineCellAt(RgbImage& image, long long px, long long py, Rgb colour)
{
    const long long x = kCellPixels * (px / kCellPixels), y = kCellPixels * (py / kCellPixels);
    if (x <= -kCellPixels || y <= -kCellPixels || x >= image.width() || y >= image.height())
        return;
    image.outline(static_cast<int>(x), static_cast<int>(y), kCellPixels, kCellPixels, colour);
}

}  // namespace

std::string mainWindowTitle(const EditorState& state)
{
    const int k = state.currentChar;
    std::string title = state.titleBase;
    title += ' ';
    title += decimal(k);
    title += "($";
    title += hex2(k);
    title += ')';
    if (!state.atariScreenCodes) {
        if (k >= 32)
            title += quoted(k);
    } else if (k <= 63) {
        title += quoted(k + 32);
    } else if (k >= 97 && k <= 122) {
        title += quoted(k);
    }
    return title;
}

std::string dataFieldText(const EditorState& state)
{
    std::string text;
    for (int y = 0; y < 8; ++y) {
        if (y > 0)
            text += ",";
        text += decimal(glyphRow(state, state.currentChar, y));
    }
    return text;
}

std::string rangeBeginLabelText(int position) { return rangeLabelText("BeginRange:", position); }
std::string rangeEndLabelText(int position) { return rangeLabelText("End range:", position); }

std::string mapWindowTitle(const EditorState& state, int column, int row)
{
    if (column < 0 || column >= kMapColumns || row < 0 || row >= kMapRows)
        return "Character map";
    const int g = mapCell(state, column, row) & 0xFF;
    std::string title = "Character map (";
    title += decimal(column);
    title += ',';
    title += decimal(row);
    title += "):";
    title += decimal(g);
    title += '[';
    title += hex2(g);
    title += ']';
    return title;
}

Renderer::Renderer(EditorState& state, Platform& platform) : state_(state), platform_(platform) {}

void Renderer::updatePatterns()
{
    const std::uint32_t c0 = packRgb(state_.colorBit0), c1 = packRgb(state_.colorBit1);
    if (c0 == patternBit0_ && c1 == patternBit1_)
        return;
    patternBit0_ = c0;
    patternBit1_ = c1;
    for (int v = 0; v < 16; ++v) {
        for (int x = 0; x < 4; ++x)
            halfPatterns_[v].px[2 * x] = halfPatterns_[v].px[2 * x + 1] = (v & (0x8 >> x)) ? c1 : c0;
        gridEvenLeftPatterns_[v] = gridOddLeftPatterns_[v] = halfPatterns_[v];
        gridEvenLeftPatterns_[v].px[0] = c0;
        gridOddLeftPatterns_[v].px[0] = c1;
    }
    // Set dots at even offsets; the corner belongs to the left line, which starts with colorBit0.
    for (int s = 0; s < kCellPixels; ++s)
        gridTopPattern_.px[s] = (s % 2 == 0 && s > 0) ? c1 : c0;
}

// Draws one row of glyph cells, 16 image rows from `top`: each glyph row byte
// becomes two half patterns copied into two image rows. The grid is part of
// the patterns, so every pixel is written once.
void Renderer::renderCellRow(RgbImage& image, int top, const std::uint8_t* const* glyphs, int count, bool grid)
{
    const HalfRowPattern* right = halfPatterns_.data();
    const HalfRowPattern* upperLeft = grid ? gridEvenLeftPatterns_.data() : right;
    const HalfRowPattern* lowerLeft = grid ? gridOddLeftPatterns_.data() : right;
    for (int r = 0; r < 8; ++r) {
        std::uint32_t* upper = image.row(top + 2 * r);
        std::uint32_t* lower = image.row(top + 2 * r + 1);
        if (grid && r == 0) {
            for (int i = 0; i < count; ++i) {
                const std::uint8_t v = glyphs[i][0];
                std::memcpy(upper + kCellPixels * i, gridTopPattern_.px, sizeof gridTopPattern_.px);
                copyHalf(lower + kCellPixels * i, lowerLeft[v >> 4].px);
                copyHalf(lower + kCellPixels * i + 8, right[v & 15].px);
            }
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const std::uint8_t v = glyphs[i][r];
            copyHalf(upper + kCellPixels * i, upperLeft[v >> 4].px);
            copyHalf(upper + kCellPixels * i + 8, right[v & 15].px);
            copyHalf(lower + kCellPixels * i, lowerLeft[v >> 4].px);
            copyHalf(lower + kCellPixels * i + 8, right[v & 15].px);
        }
    }
}

void Renderer::renderOverviewImage()
{
    updatePatterns();
    const std::uint8_t* glyphs[16];
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column)
            glyphs[column] = &state_.charset[8 * (16 * row + column)];
        renderCellRow(overviewImage, kCellPixels * row, glyphs, 16, false);
    }
}

void Renderer::renderMapCanvas()
{
    updatePatterns();
    const int width = std::clamp(state_.mapWidth, 0, std::min(kMapColumns - 1, mapCanvas.width() / kCellPixels));
    const int height = std::clamp(state_.mapHeight, 0, std::min(kMapRows - 1, mapCanvas.height() / kCellPixels));
    const std::uint8_t* glyphs[kMapColumns];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            glyphs[x] = &state_.charset[8 * (mapCell(state_, x, y) & 0xFF)];
        renderCellRow(mapCanvas, kCellPixels * y, glyphs, width, state_.mapGridVisible != 0);
    }
}

// 15 x 15 squares on colorBit0, so each cell's last column and row stay
// colorBit0; the dotted grid at every 16th column and row, white at even
// positions, black at odd ones, so every crossing is white.
void Renderer::renderEditorCanvas()
{
    const std::uint32_t c0 = packRgb(state_.colorBit0), c1 = packRgb(state_.colorBit1);
    std::uint32_t evenRow[128], oddRow[128], lastRow[128], gridRow[128];
    for (int x = 0; x < 128; ++x) {
        lastRow[x] = c0;
        gridRow[x] = (x % 2 == 0) ? kGridWhite : kGridBlack;
    }
    for (int t = 0; t < 8; ++t)
        lastRow[kCellPixels * t] = kGridBlack;  // the cell's last row is odd
    for (int y = 0; y < 8; ++y) {
        const std::uint8_t v = glyphRow(state_, state_.currentChar, y);
        for (int x = 0; x < 8; ++x) {
            const std::uint32_t colour = (v & (0x80 >> x)) ? c1 : c0;
            std::fill_n(evenRow + kCellPixels * x, 15, colour);
            evenRow[kCellPixels * x + 15] = c0;
        }
        std::memcpy(oddRow, evenRow, sizeof evenRow);
        for (int t = 0; t < 8; ++t) {
            evenRow[kCellPixels * t] = kGridWhite;
            oddRow[kCellPixels * t] = kGridBlack;
        }
        const int top = kCellPixels * y;
        std::memcpy(editorCanvas.row(top), gridRow, sizeof gridRow);
        for (int k = 1; k < 15; ++k)
            std::memcpy(editorCanvas.row(top + k), k % 2 ? oddRow : evenRow, sizeof evenRow);
        std::memcpy(editorCanvas.row(top + 15), lastRow, sizeof lastRow);
    }
}

void Renderer::redrawOverview()
{
    if (platform_.beginDrawing(Surface::OverviewImage))
        renderOverviewImage();
    else
        platform_.messageBox("tilvo", "draw image char error!");
    if (!platform_.beginDrawing(Surface::OverviewCanvas)) {
        platform_.messageBox("tilvo", "draw cursor error!");
        return;
    }
    overviewCanvas.drawImage(overviewImage, 0, 0);
    drawCursorHighlight();
    platform_.canvasUpdated(OverviewCanvasGadget);
}

void Renderer::drawCursorHighlight()
{
    const int column = state_.cursorColumn, row = state_.cursorRow;
    if (column < 0 || column > 15 || row < 0 || row > 15)
        return;
    const std::uint32_t colour = packRgb(kHighlight);
    for (int i = 0; i < kCellPixels; ++i) {
        std::uint32_t* line = overviewCanvas.row(kCellPixels * row + i) + kCellPixels * column;
        for (int j = 1 - i % 2; j < kCellPixels; j += 2)
            line[j] = colour;
    }
}

void Renderer::redrawEditor()
{
    if (!platform_.beginDrawing(Surface::EditorCanvas)) {
        platform_.messageBox("tilvo", "draw character error!");
        return;
    }
    renderEditorCanvas();
    platform_.setControlText(DataFieldGadget, dataFieldText(state_));
    platform_.canvasUpdated(EditorCanvasGadget);
    redrawMap();
}

void Renderer::redrawMap()
{
    if (!state_.mapWindowAvailable)
        return;
    if (!platform_.beginDrawing(Surface::MapCanvas)) {
        platform_.messageBox("tilvo", "draw char map error!");
        return;
    }
    renderMapCanvas();
    platform_.canvasUpdated(MapCanvasGadget);
}

void Renderer::refreshCharset()
{
    redrawOverview();
    redrawEditor();
}

void Renderer::moveCursor(int dx, int dy)
{
    // Two's complement wrap without signed overflow, whatever dx and dy are.
    state_.cursorColumn = static_cast<std::int32_t>((static_cast<std::uint32_t>(state_.cursorColumn) +
                                                     static_cast<std::uint32_t>(dx)) & 15u);
    state_.cursorRow = static_cast<std::int32_t>((static_cast<std::uint32_t>(state_.cursorRow) +
                                                  static_cast<std::uint32_t>(dy)) & 15u);
    state_.currentChar = static_cast<std::uint8_t>(state_.cursorColumn + 16 * state_.cursorRow);
    refreshCharset();
    platform_.setWindowTitle(MainWindowNumber, mainWindowTitle(state_));
}

void Renderer::updateRangeLabels()
{
    platform_.setControlText(RangeBeginLabelGadget, rangeBeginLabelText(state_.rangeBegin));
    platform_.setControlText(RangeEndLabelGadget, rangeEndLabelText(state_.rangeEnd));
}

void Renderer::showOverviewHover(int px, int py)
{
    if (!platform_.beginDrawing(Surface::OverviewCanvas))
        return;
    overviewCanvas.drawImage(overviewImage, 0, 0);
    drawCursorHighlight();
    outlineCellAt(overviewCanvas, px, py, kHoverOutline);
    platform_.canvasUpdated(OverviewCanvasGadget);
}

void Renderer::showDragPreview(int px, int py)
{
    // Truncating division as for the pointer; a source outside 0..255 names a
    // cell off the image, clamped so the copy's offsets stay small. Such a
    // cell copies as black.
    const long long source = state_.dragSource;
    const auto clampOrigin = [](long long v) { return static_cast<int>(std::clamp(v, -16LL, 256LL)); };
    const RgbImage dragImage = overviewImage.copyRect(clampOrigin(kCellPixels * (source % 16)),
                                                      clampOrigin(kCellPixels * (source / 16)), kCellPixels,
                                                      kCellPixels);
    if (!platform_.beginDrawing(Surface::OverviewCanvas))
        return;
    overviewCanvas.drawImage(overviewImage, 0, 0);
    drawCursorHighlight();
    overviewCanvas.drawImage(dragImage, px, py);
    outlineCellAt(overviewCanvas, px, py, kPointerOutline);
    platform_.canvasUpdated(OverviewCanvasGadget);
}

void Renderer::showMapHover(int column, int row)
{
    if (!state_.mapWindowAvailable)
        return;
    redrawMap();
    if (platform_.beginDrawing(Surface::MapCanvas)) {
        outlineCellAt(mapCanvas, kCellPixels * static_cast<long long>(column),
                      kCellPixels * static_cast<long long>(row), kPointerOutline);
        platform_.canvasUpdated(MapCanvasGadget);
    }
    platform_.setWindowTitle(MapWindowNumber, mapWindowTitle(state_, column, row));
}

}  // namespace tilvero
