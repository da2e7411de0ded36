#include "ui/rendering.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "core/cpu_features.h"
#include "core/map_block.h"
#include "core/map_typing.h"

namespace tilvero {

namespace {

constexpr Rgb kHighlight{0, 255, 127};
constexpr Rgb kHoverOutline{0, 255, 0};
constexpr Rgb kPointerOutline{255, 0, 0};
constexpr std::uint32_t kGridWhite = packRgb({255, 255, 255});
constexpr std::uint32_t kGridBlack = packRgb({0, 0, 0});
constexpr int kCellPixels = 16;
constexpr int kFramePixels = 2;  // the width of a dashed frame on the map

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

bool sameGlyph(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 8) == 0; }

// The overview cell (0..255) holding pixel (px, py), dividing toward zero as
// for the pointer; -1 when that cell is off the overview.
int overviewCellAt(int px, int py)
{
    const int column = px / kCellPixels, row = py / kCellPixels;
    return column >= 0 && column < 16 && row >= 0 && row < 16 ? 16 * row + column : -1;
}

// The cursor's cell 0..255, or -1 when the cursor lies off the grid.
int cursorCell(const EditorState& s)
{
    const int column = s.cursorColumn, row = s.cursorRow;
    return column >= 0 && column < 16 && row >= 0 && row < 16 ? 16 * row + column : -1;
}

void outlineCell(RgbImage& image, int column, int row, Rgb colour, int cellHeight = kCellPixels)
{
    image.outline(kCellPixels * column, cellHeight * row, kCellPixels, cellHeight, colour);
}

// Gathers the cells a drawing rewrote, visited row by row and left to right,
// as rectangles for the toolkit: a run along a row is one rectangle, and a
// run of the same span right below it extends that rectangle downward.
class ChangedCells {
public:
    explicit ChangedCells(int cellHeight = kCellPixels) : cellHeight_(cellHeight), rowTop_(-2 * cellHeight) {}
    void add(int column, int row)
    {
        if (runLength_ > 0 && row == runRow_ && column == runColumn_ + runLength_) {
            ++runLength_;
            return;
        }
        flush();
        runColumn_ = column;
        runRow_ = row;
        runLength_ = 1;
    }
    std::span<const CanvasRect> rects()
    {
        flush();
        return rects_;
    }

private:
    void flush()
    {
        if (runLength_ == 0)
            return;
        const CanvasRect run{kCellPixels * runColumn_, cellHeight_ * runRow_, kCellPixels * runLength_, cellHeight_};
        runLength_ = 0;
        if (run.y != rowTop_) {
            above_.clear();
            if (run.y == rowTop_ + cellHeight_)
                above_.swap(current_);
            current_.clear();
            abovePosition_ = 0;
            rowTop_ = run.y;
        }
        while (abovePosition_ < above_.size() && rects_[above_[abovePosition_]].x < run.x)
            ++abovePosition_;
        if (abovePosition_ < above_.size()) {
            CanvasRect& r = rects_[above_[abovePosition_]];
            if (r.x == run.x && r.w == run.w) {
                r.h += cellHeight_;
                current_.push_back(above_[abovePosition_++]);
                return;
            }
        }
        current_.push_back(rects_.size());
        rects_.push_back(run);
    }

    std::vector<CanvasRect> rects_;
    std::vector<std::size_t> above_, current_;  // rectangles ending at the top and at the bottom of the row
    std::size_t abovePosition_ = 0;
    int cellHeight_;
    int rowTop_;
    int runColumn_ = 0, runRow_ = 0, runLength_ = 0;
};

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

Renderer::Renderer(EditorState& state, Platform& platform)
    : state_(state), platform_(platform), overviewImageOwnPaint_(std::make_unique<CellPaint>())
{
    // The overview image is created black.
    for (RowPattern& row : overviewImageOwnPaint_->row)
        std::fill(std::begin(row.px), std::end(row.px), packRgb(Rgb{0, 0, 0}));
}

void Renderer::prepareMapCanvas()
{
    // 4 MB (8 MB for double-height cells) that a map never shown does not need.
    const int height = mapCellHeight() * (kMapRows - 1);
    if (mapCanvas.width() > 0 && mapCanvas.height() >= height)
        return;
    mapCanvas = RgbImage(kCellPixels * (kMapColumns - 1), height);
    mapKnown_ = false;
}

int Renderer::mapCellHeight() const { return kCellPixels * charViewInfo(state_.charView).mapRowRepeat; }

void Renderer::invalidate() { overviewImageKnown_ = overviewCanvasKnown_ = editorKnown_ = mapKnown_ = false; }

Renderer::Colours Renderer::currentColours() const
{
    const ViewColours view = viewColours(state_);
    Colours colours;
    colours.view = view.view;
    for (std::size_t i = 0; i < colours.colour.size(); ++i)
        colours.colour[i] = packRgb(view.colour[i]);
    return colours;
}

namespace {

// The paint of colours by pixel value, the grid dotting in colour 0 and `ink`.
template <class Paint>
void fillPaint(Paint& paint, CharView view, const std::array<std::uint32_t, 4>& colourOfValue, std::uint32_t ink)
{
    for (unsigned v = 0; v < 256; ++v)
        for (int x = 0; x < 8; ++x)
            paint.row[v].px[2 * x] = paint.row[v].px[2 * x + 1] = colourOfValue[pixelValue(view, v, x)];
    // The left line starts each even image row with colour 0 and each odd
    // one with the ink; the top line has ink dots at even offsets, its
    // corner belonging to the left line.
    paint.gridLeftEven = colourOfValue[0];
    paint.gridLeftOdd = ink;
    for (std::size_t s = 0; s < paint.gridTop.size(); ++s) {
        const bool dot = s % 2 == 0 && s > 0;
        paint.gridTop[s] = dot ? ink : colourOfValue[0];
        paint.gridTopInverted[s] = dot ? colourOfValue[0] : ink;
    }
}

}  // namespace

void Renderer::updatePatterns()
{
    const Colours colours = currentColours();
    if (patternsBuilt_ && colours == patternColours_)
        return;
    // The overview image keeps the colours it was drawn with until it is drawn again.
    if (patternsBuilt_ && !overviewImageOwnPaint_ && overviewImageColours_ == patternColours_)
        overviewImageOwnPaint_ = std::make_unique<CellPaint>(patterns_);
    patternsBuilt_ = true;
    patternColours_ = colours;
    const CharViewInfo& view = charViewInfo(colours.view);
    for (int set = 0; set < 2; ++set) {
        if (set == 1 && !view.colour4ForHighCodes) {
            colour4Patterns_.reset();
            break;
        }
        if (set == 1 && !colour4Patterns_)
            colour4Patterns_ = std::make_unique<CellPaint>();
        std::array<std::uint32_t, 4> byValue;
        for (int value = 0; value < 4; ++value)
            byValue[value] = colours.colour[mapColourIndex(view, value, set ? 0x80 : 0)];
        // Colour 4 stands in for pair 11's glyph pixels only; the grid dots in the view's ink.
        fillPaint(set ? *colour4Patterns_ : patterns_, colours.view, byValue,
                  colours.colour[gridInkIndex(colours.view)]);
    }
}

const Renderer::CellPaint& Renderer::overviewImagePaint() const
{
    return overviewImageOwnPaint_ ? *overviewImageOwnPaint_ : patterns_;
}

Renderer::CellColouring Renderer::currentColouring() const
{
    CellColouring c;
    c.model = cellColourModel(state_);
    c.shown = state_.cellColoursShown && cellColoursShowIn(c.model, state_.charView);
    if (!c.shown)
        return {};
    c.view = state_.charView;
    if (c.model == CellColourModel::C64)
        std::copy_n(state_.c64Colours.begin(), c.c64Shared.size(), c.c64Shared.begin());
    return c;
}

void Renderer::useColouring(const CellColouring& colouring)
{
    if (colouring == paintsColouring_)
        return;
    for (auto& paint : colourPaints_)
        paint.reset();
    paintsColouring_ = colouring;
}

const Renderer::CellPaint* Renderer::colourPaint(std::uint8_t colour)
{
    std::unique_ptr<CellPaint>& paint = colourPaints_[colour];
    if (!paint) {
        const CellColouring& colouring = paintsColouring_;
        const CellLook look = cellLook(colouring.model, colouring.view, colour, colouring.c64Shared);
        std::array<std::uint32_t, 4> byValue;
        for (int value = 0; value < 4; ++value)
            byValue[value] = packRgb(look.colour[static_cast<std::size_t>(value)]);
        paint = std::make_unique<CellPaint>();
        fillPaint(*paint, look.pairs ? CharView::C64Multicolour : CharView::HiRes, byValue,
                  byValue[look.pairs ? 3 : 1]);
    }
    return paint.get();
}

// Draws a run of glyph cells, 16 * rowRepeat image rows from (left, top):
// each glyph row byte becomes a 16-pixel pattern repeated on 2 * rowRepeat
// image rows; paints[i] holds cell i's patterns and grid dots. The grid is
// drawn with the glyphs, so every pixel is written once.
void Renderer::renderCellRow(RgbImage& image, int left, int top, const std::uint8_t* const* glyphs,
                             const CellPaint* const* paints, int count, bool grid, int rowRepeat, GridInk ink)
{
    if (rowRepeat == 2)
        renderCellRows<4>(image, left, top, glyphs, paints, count, grid, ink);
    else
        renderCellRows<2>(image, left, top, glyphs, paints, count, grid, ink);
}

namespace {

// A run of cells to draw: cell i shows glyph row bytes glyphs[i] through the
// 256 row patterns of 16 pixels of paints[i], with its grid or without (with
// the grid's two colours swapped where inverted).
template <class Paint>
struct CellRun {
    std::uint32_t* origin;  // the run's top-left pixel
    std::size_t stride;     // pixels from one image row to the next
    const std::uint8_t* const* glyphs;
    const Paint* const* paints;
    int count;
    bool grid;
    bool inverted;
};

// Each cell's 16 pixels of a glyph row are loaded once into registers and
// stored onto each of the `Lines` image rows the glyph row covers, so every
// pixel is written once and with the widest stores at hand: `Vec` holds 4
// pixels on the baseline instruction set, 8 with AVX2, where a refresh runs
// about half again as fast. Under the grid, even and odd image rows differ
// in each cell's first pixel, and the cell's first row is the grid's top line.
template <class Vec, int Lines, class Paint>
[[gnu::always_inline]] inline void drawCellRun(const CellRun<Paint>& run)
{
    constexpr int kLanes = sizeof(Vec) / sizeof(std::uint32_t);
    constexpr int kParts = kCellPixels / kLanes;
    // Locals, not the run's fields: the stores into the picture could alias those.
    const std::size_t stride = run.stride;
    const std::uint8_t* const* const glyphs = run.glyphs;
    const Paint* const* const paints = run.paints;
    const int count = run.count;
    const bool grid = run.grid, inverted = run.inverted;
    for (int r = 0; r < 8; ++r) {
        std::uint32_t* const rows = run.origin + stride * std::size_t(Lines * r);
        const int first = grid && r == 0 ? 1 : 0;
        for (int i = 0; i < count; ++i) {
            const Paint& paint = *paints[i];
            if (first > 0)
                std::memcpy(rows + kCellPixels * i, inverted ? paint.gridTopInverted.data() : paint.gridTop.data(),
                            kCellPixels * sizeof(std::uint32_t));
            const std::uint32_t* pattern = paint.row[glyphs[i][r]].px;
            Vec part[kParts];
            for (int k = 0; k < kParts; ++k)
                std::memcpy(&part[k], pattern + kLanes * k, sizeof(Vec));
            Vec even = part[0], odd = part[0];
            if (grid) {
                even[0] = inverted ? paint.gridLeftOdd : paint.gridLeftEven;
                odd[0] = inverted ? paint.gridLeftEven : paint.gridLeftOdd;
            }
            for (int line = first; line < Lines; ++line) {
                std::uint32_t* out = rows + stride * std::size_t(line) + kCellPixels * i;
                std::memcpy(out, line % 2 ? &odd : &even, sizeof(Vec));
                for (int k = 1; k < kParts; ++k)
                    std::memcpy(out + kLanes * k, &part[k], sizeof(Vec));
            }
        }
    }
}

using Pixels4 = std::uint32_t __attribute__((vector_size(16)));

// The loops that draw every map cell start on a cache line, so that where
// the code around them moves they stay as fast.
template <int Lines, class Paint>
[[gnu::aligned(64)]] void drawCellRunBaseline(const CellRun<Paint>& run)
{
    drawCellRun<Pixels4, Lines>(run);
}

#if defined(__x86_64__) || defined(__i386__)
#define TILVERO_AVX2_CELLS 1
using Pixels8 = std::uint32_t __attribute__((vector_size(32)));

template <int Lines, class Paint>
[[gnu::target("avx2"), gnu::aligned(64)]] void drawCellRunAvx2(const CellRun<Paint>& run)
{
    drawCellRun<Pixels8, Lines>(run);
}
#endif

CellStores cellStores = CellStores::Widest;

template <int Lines, class Paint>
void drawCells(const CellRun<Paint>& run)
{
#ifdef TILVERO_AVX2_CELLS
    static const bool avx2 = cpuHasAvx2();  // asked once, not once a run of cells
    if (avx2 && cellStores == CellStores::Widest)
        return drawCellRunAvx2<Lines>(run);
#endif
    drawCellRunBaseline<Lines>(run);
}

}  // namespace

void setCellStores(CellStores stores) { cellStores = stores; }

template <int Lines>
void Renderer::renderCellRows(RgbImage& image, int left, int top, const std::uint8_t* const* glyphs,
                              const CellPaint* const* paints, int count, bool grid, GridInk ink)
{
    drawCells<Lines>(CellRun<CellPaint>{image.row(top) + left, std::size_t(image.width()), glyphs, paints, count, grid,
                                        ink == GridInk::Inverted});
}

// The overview image takes the glyphs and colours it is drawn with; the
// cells whose picture that changes are the canvas's to copy again.
void Renderer::renderOverviewImage()
{
    updatePatterns();
    const Colours colours = currentColours();
    const bool whole = !overviewImageKnown_ || colours != overviewImageColours_;
    if (whole) {
        overviewImageOwnPaint_.reset();  // it shows the patterns' colours now
        overviewCanvasStale_.set();
    } else {
        for (int glyph = 0; glyph < kGlyphCount; ++glyph)
            if (!sameGlyph(&state_.charset[8 * glyph], &overviewImageGlyphs_[8 * glyph]))
                overviewCanvasStale_.set(static_cast<std::size_t>(glyph));
    }
    overviewImageGlyphs_ = state_.charset;
    overviewImageColours_ = colours;
    overviewImageKnown_ = true;
}

// In runs along each cell row.
void Renderer::renderOverviewCells(RgbImage& image, const CellSet& cells) const
{
    const std::uint8_t* glyphs[16];
    const CellPaint* paints[16];
    std::fill(std::begin(paints), std::end(paints), &overviewImagePaint());
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16;) {
            if (!cells[static_cast<std::size_t>(16 * row + column)]) {
                ++column;
                continue;
            }
            int end = column;
            for (; end < 16 && cells[static_cast<std::size_t>(16 * row + end)]; ++end)
                glyphs[end - column] = &overviewImageGlyphs_[8 * (16 * row + end)];
            renderCellRow(image, kCellPixels * column, kCellPixels * row, glyphs, paints, end - column, false, 1);
            column = end;
        }
}

RgbImage Renderer::overviewImage() const
{
    RgbImage image(256, 256);
    renderOverviewCells(image, CellSet().set());
    return image;
}

Renderer::MapOutlines Renderer::currentOutlines(int width, int height) const
{
    const MapSize drawn{width, height};
    MapOutlines o;
    o.rects[0] = clippedToMap(state_.mapSelection, drawn);
    if (blockFloats(state_))
        o.rects[1] = clippedToMap({state_.floatingColumn, state_.floatingRow, state_.floatingBlock.columns,
                                   state_.floatingBlock.rows},
                                  drawn);
    return o;
}

void Renderer::markFrameCells(const CellRect& r, std::bitset<kMapCells>& cells)
{
    if (r.empty())
        return;
    for (int x = r.column; x < r.column + r.columns; ++x)
        for (int y : {r.row, r.row + r.rows - 1})
            cells.set(static_cast<std::size_t>(kMapRows * x + y));
    for (int y = r.row; y < r.row + r.rows; ++y)
        for (int x : {r.column, r.column + r.columns - 1})
            cells.set(static_cast<std::size_t>(kMapRows * x + y));
}

// The frame's part in the cells fromColumn..toColumn - 1 of a row of cells,
// just drawn: the rectangle's two outermost rows and columns of pixels, in
// dashes of four along a diagonal phase ((x + y) / 4 even), each pixel's
// colour inverted. Every pixel stays as telling as it was, set and clear
// still apart, and two pixels show on the grid's dotted lines too.
void Renderer::drawDashedFrame(const CellRect& r, int cellHeight, int row, int fromColumn, int toColumn)
{
    if (r.empty() || row < r.row || row >= r.row + r.rows)
        return;
    const int left = kCellPixels * r.column, right = kCellPixels * (r.column + r.columns);
    const int top = cellHeight * r.row, bottom = cellHeight * (r.row + r.rows);
    // The dashes of one pixel row from `from` up to `to`: four on, four off,
    // eight pixels at a time, so that a long edge is drawn with vectors.
    const auto invertRun = [&](int y, int from, int to) {
        std::uint32_t* line = mapCanvas.row(y);
        std::uint32_t mask[8];
        for (int k = 0; k < 8; ++k)
            mask[k] = ((from + k + y) & 4) ? 0u : 0x00FFFFFFu;
        int x = from;
        for (; x + 8 <= to; x += 8)
            for (int k = 0; k < 8; ++k)
                line[x + k] ^= mask[k];
        for (int k = 0; x < to; ++x, ++k)
            line[x] ^= mask[k];
    };
    const int x0 = kCellPixels * std::max(fromColumn, r.column);
    const int x1 = kCellPixels * std::min(toColumn, r.column + r.columns);
    const bool edgeRow = row == r.row || row == r.row + r.rows - 1;
    if (x0 >= x1 || (!edgeRow && x0 != left && x1 != right))
        return;
    for (int y = cellHeight * row; y < cellHeight * (row + 1); ++y) {
        if (y < top + kFramePixels || y >= bottom - kFramePixels) {
            invertRun(y, x0, x1);
            continue;
        }
        if (x0 == left)
            invertRun(y, left, left + kFramePixels);
        if (x1 == right)
            invertRun(y, right - kFramePixels, right);
    }
}

// Renders the cells whose picture changes: a new code, a changed glyph, or
// the hover outline's cell (unless `keepOutline`: it is about to be outlined
// again). A change of view, colours, grid or size renders the whole active area.
void Renderer::renderMapCanvas(bool keepOutline)
{
    updatePatterns();
    const CharViewInfo& view = charViewInfo(state_.charView);
    const int cellHeight = kCellPixels * view.mapRowRepeat;
    // The canvas is fitted to the size before each redraw; until then it may be smaller.
    const MapSize size = activeMapSize(state_);
    const int width = std::min(size.columns, mapCanvas.width() / kCellPixels);
    const int height = std::min(size.rows, mapCanvas.height() / cellHeight);
    const Colours colours = currentColours();
    const bool grid = state_.mapGridVisible != 0;
    const CellColouring colouring = currentColouring();
    const bool coloured = colouring.shown;
    if (coloured)
        useColouring(colouring);
    bool whole = !mapKnown_ || colours != mapColours_ || colouring != mapColouring_ || grid != mapGrid_ ||
                 width != mapWidth_ || height != mapHeight_;
    const int outlineCell = mapOutlineShown_ && mapOutlineColumn_ < width && mapOutlineRow_ < height
                                ? kMapRows * mapOutlineColumn_ + mapOutlineRow_
                                : -1;
    // What each cell shows: its own code and colour byte, or a floating
    // block's where one floats over it.
    const std::int32_t* shownCodes = state_.characterMap.data();
    const std::uint8_t* shownColours = state_.cellColours.data();
    if (blockFloats(state_)) {
        if (!floatingCells_)
            floatingCells_ = std::make_unique<FloatingCells>();
        floatingCells_->codes = state_.characterMap;
        floatingCells_->colours = state_.cellColours;
        overlayFloatingBlock(state_, floatingCells_->codes, floatingCells_->colours);
        shownCodes = floatingCells_->codes.data();
        shownColours = floatingCells_->colours.data();
    }
    // The dashed outlines; where one moved, the cells of its old and its new
    // frame render again.
    const MapOutlines outlines = currentOutlines(width, height);
    const bool outlinesMoved = !whole && outlines != mapOutlines_;
    std::bitset<kMapCells> frameCells;
    if (outlinesMoved)
        for (const MapOutlines* o : {static_cast<const MapOutlines*>(&mapOutlines_), &outlines})
            for (const CellRect& r : o->rects)
                markFrameCells(r, frameCells);
    // By code: whether the glyph that code shows changed.
    std::array<std::uint8_t, kGlyphCount> glyphChanged;
    for (int g = 0; g < kGlyphCount; ++g)
        glyphChanged[g] = !sameGlyph(&state_.charset[8 * g], &mapGlyphs_[8 * g]);
    std::array<std::uint8_t, kGlyphCount> codeChanged;
    for (int c = 0; c < kGlyphCount; ++c)
        codeChanged[c] = glyphChanged[c & view.mapGlyphMask];
    const int restoredOutline = keepOutline ? -1 : outlineCell;
    // The text cursor's cell, while it is shown, renders again where the
    // cursor leaves or arrives.
    const int cursorCell = state_.textCursorShown && textCursorOnMap(state_) && state_.textCursorColumn < width &&
                                   state_.textCursorRow < height
                               ? kMapRows * state_.textCursorColumn + state_.textCursorRow
                               : -1;
    const int cursorShown = whole ? -1 : mapTextCursorCell_;
    bool cursorRendered = false;
    // Most refreshes change nothing here; find that out from the glyphs in
    // use and a plain comparison of the codes before visiting cells.
    bool anyDirty = whole || restoredOutline >= 0 || cursorShown != cursorCell || outlinesMoved;
    for (int c = 0; !anyDirty && c < kGlyphCount; ++c)
        anyDirty = codeChanged[c] && mapGlyphUses_[c] > 0;
    for (int x = 0; !anyDirty && x < width; ++x) {
        const std::int32_t* codes = &shownCodes[kMapRows * x];
        const std::uint8_t* shown = &mapCodes_[kMapRows * x];
        unsigned found = 0;
        for (int y = 0; y < height; ++y)
            found |= static_cast<std::uint8_t>(codes[y]) ^ shown[y];
        if (coloured)
            found |= std::memcmp(&shownColours[kMapRows * x], &mapCellColours_[kMapRows * x], height);
        anyDirty = found != 0;
    }
    // The cells whose picture changes, in one pass; where most of the map
    // does (a stamp over it, a block floating in), it is drawn whole, which
    // is faster than in runs.
    std::array<std::uint8_t, kMapCells> dirty;
    const auto changedColumns = [&](int first, int step) {
        int count = 0;
        for (int x = first; x < width; x += step)
            for (int y = 0; y < height; ++y) {
                const int cell = kMapRows * x + y;
                const auto code = static_cast<std::uint8_t>(shownCodes[cell]);
                const bool changed = code != mapCodes_[cell] || codeChanged[code] ||
                                     (coloured && shownColours[cell] != mapCellColours_[cell]) ||
                                     (outlinesMoved && frameCells[static_cast<std::size_t>(cell)]);
                dirty[static_cast<std::size_t>(cell)] = changed;
                count += changed;
            }
        return count;
    };
    // A look at every fourth column first: where nearly all of those
    // changed, the rest is not looked at.
    if (!whole && anyDirty && width >= 16) {
        const int sampled = (width + 3) / 4;
        whole = 8 * changedColumns(0, 4) >= 7 * sampled * height;
    }
    if (!whole && anyDirty) {
        int count = changedColumns(0, 1);
        for (const int cell : {restoredOutline, cursorShown != cursorCell ? cursorShown : -1,
                               cursorShown != cursorCell ? cursorCell : -1})
            if (cell >= 0 && !dirty[static_cast<std::size_t>(cell)]) {
                dirty[static_cast<std::size_t>(cell)] = 1;
                ++count;
            }
        whole = 4 * count >= 3 * width * height;
    }
    if (whole)
        mapOutlineShown_ = false;
    // A whole redraw gathers the codes column by column, the order the map
    // keeps them in, into rows; the uses are counted on four tallies, since
    // a column often repeats one code and one tally would wait on itself.
    std::array<std::uint8_t, kMapColumns * kMapRows> rowCodes;
    if (whole) {
        std::array<std::array<std::uint16_t, kGlyphCount>, 4> tally{};
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y) {
                const int cell = kMapRows * x + y;
                const auto code = static_cast<std::uint8_t>(shownCodes[cell]);
                mapCodes_[cell] = code;
                rowCodes[kMapColumns * y + x] = code;
                ++tally[y % 4][code];
            }
        for (int c = 0; c < kGlyphCount; ++c)
            mapGlyphUses_[c] = tally[0][c] + tally[1][c] + tally[2][c] + tally[3][c];
        cursorRendered = cursorCell >= 0;
    }
    // By code: the glyph rows it shows and how they are painted, unless
    // each cell's colour byte says.
    std::array<const std::uint8_t*, kGlyphCount> glyphOf;
    std::array<const CellPaint*, kGlyphCount> paintOf;
    for (int c = 0; c < kGlyphCount; ++c) {
        glyphOf[c] = &state_.charset[8 * (c & view.mapGlyphMask)];
        paintOf[c] = mapColourIndex(view, 3, c) == 4 ? colour4Patterns_.get() : &patterns_;
    }
    // A paint already built is taken here, not through a call a cell: with
    // the colouring asked for at each cell, that cost a coloured redraw of
    // the 80 x 50 map nearly as much as its drawing.
    const auto paintOfCell = [&](int cell, std::uint8_t code) {
        if (!coloured)
            return paintOf[code];
        const std::uint8_t colour = shownColours[cell];
        const CellPaint* paint = colourPaints_[colour].get();
        return paint ? paint : colourPaint(colour);
    };
    ChangedCells changed(cellHeight);
    const std::uint8_t* glyphs[kMapColumns];
    const CellPaint* paints[kMapColumns];
    // Cells from column x on in row y, then the frames' dashes over them.
    const auto draw = [&](int x, int y, int count, const std::uint8_t* const* g, const CellPaint* const* p,
                          GridInk ink) {
        renderCellRow(mapCanvas, kCellPixels * x, cellHeight * y, g, p, count, grid, view.mapRowRepeat, ink);
        for (const CellRect& r : outlines.rects)
            drawDashedFrame(r, cellHeight, y, x, x + count);
    };
    for (int y = 0; whole && y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t code = rowCodes[kMapColumns * y + x];
            glyphs[x] = glyphOf[code];
            paints[x] = paintOfCell(kMapRows * x + y, code);
        }
        draw(0, y, width, glyphs, paints, GridInk::Plain);
    }
    for (int y = 0; !whole && anyDirty && y < height; ++y)
        for (int x = 0; x < width;) {
            if (!dirty[static_cast<std::size_t>(kMapRows * x + y)]) {
                ++x;
                continue;
            }
            int end = x;
            for (; end < width && dirty[static_cast<std::size_t>(kMapRows * end + y)]; ++end) {
                const int cell = kMapRows * end + y;
                --mapGlyphUses_[mapCodes_[cell]];
                const std::uint8_t code = static_cast<std::uint8_t>(shownCodes[cell]);
                mapCodes_[cell] = code;
                ++mapGlyphUses_[code];
                glyphs[end - x] = glyphOf[code];
                paints[end - x] = paintOfCell(cell, code);
                if (cell == outlineCell)
                    mapOutlineShown_ = false;
                cursorRendered = cursorRendered || cell == cursorCell;
                changed.add(end, y);
            }
            draw(x, y, end - x, glyphs, paints, GridInk::Plain);
            x = end;
        }
    // The cursor's cell as the machines show theirs: its bytes inverted, and
    // with them the grid's two colours, so every pixel of the glyph stays seen.
    if (cursorRendered) {
        const auto code = static_cast<std::uint8_t>(shownCodes[cursorCell]);
        std::uint8_t inverted[8];
        for (int r = 0; r < 8; ++r)
            inverted[r] = static_cast<std::uint8_t>(~glyphOf[code][r]);
        glyphs[0] = inverted;
        paints[0] = paintOfCell(cursorCell, code);
        draw(state_.textCursorColumn, state_.textCursorRow, 1, glyphs, paints, GridInk::Inverted);
    }
    mapOutlines_ = outlines;
    mapTextCursorCell_ = cursorCell;
    mapGlyphs_ = state_.charset;
    mapColours_ = colours;
    mapColouring_ = colouring;
    if (coloured)
        std::copy_n(shownColours, kMapCells, mapCellColours_.begin());
    mapGrid_ = grid;
    mapWidth_ = width;
    mapHeight_ = height;
    mapKnown_ = true;
    if (whole)
        platform_.canvasUpdated(MapCanvasGadget);
    else if (const auto rects = changed.rects(); !rects.empty())
        platform_.canvasUpdated(MapCanvasGadget, rects);
}

// 15 x 15 squares on colorBit0, so each cell's last column and row stay
// colorBit0; the dotted grid at every 16th column and row, white at even
// positions, black at odd ones, so every crossing is white. A four-colour
// view has 4 x 8 cells of 32 x 16, squares of 31 x 15 on colour 0, the
// grid's columns every 32nd. The canvas is small: it renders whole, and only
// when its glyph, view or colours changed.
bool Renderer::renderEditorCanvas()
{
    const Colours colours = currentColours();
    std::array<std::uint8_t, 8> glyph;
    std::memcpy(glyph.data(), &state_.charset[8 * state_.currentChar], glyph.size());
    if (editorKnown_ && colours == editorColours_ && glyph == editorGlyph_)
        return false;
    editorKnown_ = true;
    editorColours_ = colours;
    editorGlyph_ = glyph;
    const int cellWidth = isFourColour(colours.view) ? 2 * kCellPixels : kCellPixels;
    const int pixelsPerRow = 128 / cellWidth;
    const std::uint32_t c0 = colours.colour[0];
    std::uint32_t evenRow[128], oddRow[128], lastRow[128], gridRow[128];
    for (int x = 0; x < 128; ++x) {
        lastRow[x] = c0;
        gridRow[x] = (x % 2 == 0) ? kGridWhite : kGridBlack;
    }
    for (int t = 0; t < pixelsPerRow; ++t)
        lastRow[cellWidth * t] = kGridBlack;  // the cell's last row is odd
    for (int y = 0; y < 8; ++y) {
        const std::uint8_t v = glyph[y];
        for (int x = 0; x < pixelsPerRow; ++x) {
            // The pixel's value is that of its first glyph pixel (a pair's two are one).
            const std::uint32_t colour = colours.colour[pixelValue(colours.view, v, x * (cellWidth / kCellPixels))];
            std::fill_n(evenRow + cellWidth * x, cellWidth - 1, colour);
            evenRow[cellWidth * x + cellWidth - 1] = c0;
        }
        std::memcpy(oddRow, evenRow, sizeof evenRow);
        for (int t = 0; t < pixelsPerRow; ++t) {
            evenRow[cellWidth * t] = kGridWhite;
            oddRow[cellWidth * t] = kGridBlack;
        }
        const int top = kCellPixels * y;
        std::memcpy(editorCanvas.row(top), gridRow, sizeof gridRow);
        for (int k = 1; k < 15; ++k)
            std::memcpy(editorCanvas.row(top + k), k % 2 ? oddRow : evenRow, sizeof evenRow);
        std::memcpy(editorCanvas.row(top + 15), lastRow, sizeof lastRow);
    }
    return true;
}

void Renderer::redrawOverview()
{
    if (platform_.beginDrawing(Surface::OverviewImage)) {
        renderOverviewImage();
    } else {
        overviewImageKnown_ = false;
        platform_.messageBox("tilvo", "draw image char error!");
    }
    if (!platform_.beginDrawing(Surface::OverviewCanvas)) {
        overviewCanvasKnown_ = false;
        platform_.messageBox("tilvo", "draw cursor error!");
        return;
    }
    drawOverviewCanvas(OverviewFeedback{}, nullptr);
}

void Renderer::paintHighlight()
{
    const int cell = cursorCell(state_);
    if (cell < 0)
        return;
    const int column = cell % 16, row = cell / 16;
    const std::uint32_t colour = packRgb(kHighlight);
    for (int i = 0; i < kCellPixels; ++i) {
        std::uint32_t* line = overviewCanvas.row(kCellPixels * row + i) + kCellPixels * column;
        for (int j = 1 - i % 2; j < kCellPixels; j += 2)
            line[j] = colour;
    }
}

void Renderer::drawCursorHighlight()
{
    paintHighlight();
    // Drawn outside the tracked drawings: the next one restores the cell.
    if (const int cell = cursorCell(state_); cell >= 0)
        overviewCanvasStale_.set(static_cast<std::size_t>(cell));
}

Renderer::CellSet Renderer::cellsUnder(const OverviewFeedback& feedback) const
{
    CellSet cells;
    if (feedback.outlineCell >= 0)
        cells.set(static_cast<std::size_t>(feedback.outlineCell));
    if (feedback.kind == OverviewFeedback::Kind::Drag) {
        const long long left = feedback.previewX, top = feedback.previewY;
        const long long right = left + kCellPixels - 1, bottom = top + kCellPixels - 1;
        if (right >= 0 && bottom >= 0 && left < 256 && top < 256)
            for (long long row = std::max(top, 0LL) / kCellPixels; row <= std::min(bottom, 255LL) / kCellPixels; ++row)
                for (long long column = std::max(left, 0LL) / kCellPixels;
                     column <= std::min(right, 255LL) / kCellPixels; ++column)
                    cells.set(static_cast<std::size_t>(16 * row + column));
    }
    return cells;
}

// The overview image under the cursor highlight and `feedback`, as a full
// copy would draw it; only the cells whose picture changes are copied again.
void Renderer::drawOverviewCanvas(const OverviewFeedback& feedback, const RgbImage* dragImage)
{
    const int highlight = cursorCell(state_);
    const bool whole = !overviewCanvasKnown_ || overviewCanvasStale_.all();
    if (!whole && overviewCanvasStale_.none() && highlight == overviewHighlightCell_ && feedback == overviewFeedback_)
        return;
    ChangedCells changed;
    if (whole) {
        renderOverviewCells(overviewCanvas, CellSet().set());
    } else {
        CellSet cells = overviewCanvasStale_ | cellsUnder(overviewFeedback_) | cellsUnder(feedback);
        for (int cell : {overviewHighlightCell_, highlight})
            if (cell >= 0)
                cells.set(static_cast<std::size_t>(cell));
        renderOverviewCells(overviewCanvas, cells);
        for (int cell = 0; cell < 256; ++cell)
            if (cells[static_cast<std::size_t>(cell)])
                changed.add(cell % 16, cell / 16);
    }
    paintHighlight();
    if (feedback.kind == OverviewFeedback::Kind::Drag && dragImage)
        overviewCanvas.drawImage(*dragImage, feedback.previewX, feedback.previewY);
    if (feedback.outlineCell >= 0)
        outlineCell(overviewCanvas, feedback.outlineCell % 16, feedback.outlineCell / 16,
                    feedback.kind == OverviewFeedback::Kind::Hover ? kHoverOutline : kPointerOutline);
    overviewCanvasKnown_ = true;
    overviewCanvasStale_.reset();
    overviewHighlightCell_ = highlight;
    overviewFeedback_ = feedback;
    if (whole)
        platform_.canvasUpdated(OverviewCanvasGadget);
    else
        platform_.canvasUpdated(OverviewCanvasGadget, changed.rects());
}

void Renderer::redrawEditor()
{
    if (!platform_.beginDrawing(Surface::EditorCanvas)) {
        editorKnown_ = false;
        platform_.messageBox("tilvo", "draw character error!");
        return;
    }
    const bool changed = renderEditorCanvas();
    platform_.setControlText(DataFieldGadget, dataFieldText(state_));
    if (changed)
        platform_.canvasUpdated(EditorCanvasGadget);
    redrawMap();
}

void Renderer::redrawMap() { redrawMapKeepingOutline(false); }

void Renderer::redrawMapKeepingOutline(bool keepOutline)
{
    if (!state_.mapWindowAvailable)
        return;
    if (!platform_.beginDrawing(Surface::MapCanvas)) {
        mapKnown_ = false;
        platform_.messageBox("tilvo", "draw char map error!");
        return;
    }
    if (mapCanvas.width() == 0)  // never shown: nothing to draw on yet
        return;
    renderMapCanvas(keepOutline);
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
    titleText_ = mainWindowTitle(state_);
    showTitle();
}

void Renderer::showTitle()
{
    std::string title = titleText_.empty() ? state_.titleBase : titleText_;
    if (isFourColour(state_.charView)) {
        title += " pen ";
        title += decimal(state_.pen);
    }
    platform_.setWindowTitle(MainWindowNumber, title);
}

void Renderer::updateRangeLabels()
{
    platform_.setControlText(RangeBeginLabelGadget, rangeBeginLabelText(state_.rangeBegin));
    platform_.setControlText(RangeEndLabelGadget, rangeEndLabelText(state_.rangeEnd));
}

void Renderer::showOverviewHover(int px, int py)
{
    if (!platform_.beginDrawing(Surface::OverviewCanvas)) {
        overviewCanvasKnown_ = false;
        return;
    }
    OverviewFeedback hover;
    hover.kind = OverviewFeedback::Kind::Hover;
    hover.outlineCell = overviewCellAt(px, py);
    drawOverviewCanvas(hover, nullptr);
}

void Renderer::showDragPreview(int px, int py)
{
    // Truncating division as for the pointer; a source outside 0..255 names a
    // cell off the image, clamped so the copy's offsets stay small. Such a
    // cell copies as black.
    const long long source = state_.dragSource;
    const auto clampOrigin = [](long long v) { return static_cast<int>(std::clamp(v, -16LL, 256LL)); };
    OverviewFeedback drag;
    drag.kind = OverviewFeedback::Kind::Drag;
    drag.outlineCell = overviewCellAt(px, py);
    drag.previewX = px;
    drag.previewY = py;
    drag.sourceX = clampOrigin(kCellPixels * (source % 16));
    drag.sourceY = clampOrigin(kCellPixels * (source / 16));
    RgbImage dragImage(kCellPixels, kCellPixels);
    if (drag.sourceX >= 0 && drag.sourceX < 256 && drag.sourceY >= 0 && drag.sourceY < 256) {
        const std::uint8_t* glyph = &overviewImageGlyphs_[8 * static_cast<std::size_t>(source)];
        const CellPaint* paint = &overviewImagePaint();
        renderCellRow(dragImage, 0, 0, &glyph, &paint, 1, false, 1);
    }
    if (!platform_.beginDrawing(Surface::OverviewCanvas)) {
        overviewCanvasKnown_ = false;
        return;
    }
    drawOverviewCanvas(drag, &dragImage);
}

// The outline stays where it is when the same cell is hovered again and its
// picture did not change.
void Renderer::showMapHover(int column, int row)
{
    if (!state_.mapWindowAvailable)
        return;
    const bool sameCell = mapOutlineShown_ && column == mapOutlineColumn_ && row == mapOutlineRow_;
    redrawMapKeepingOutline(sameCell);
    if (platform_.beginDrawing(Surface::MapCanvas)) {
        const int cellHeight = mapCellHeight();
        const bool onCanvas = column >= 0 && row >= 0 && column < mapCanvas.width() / kCellPixels &&
                              row < mapCanvas.height() / cellHeight;
        if (onCanvas && !(sameCell && mapOutlineShown_)) {
            outlineCell(mapCanvas, column, row, kPointerOutline, cellHeight);
            mapOutlineShown_ = true;
            mapOutlineColumn_ = column;
            mapOutlineRow_ = row;
            const CanvasRect part{kCellPixels * column, cellHeight * row, kCellPixels, cellHeight};
            platform_.canvasUpdated(MapCanvasGadget, std::span(&part, 1));
        }
    } else {
        mapKnown_ = false;
    }
    platform_.setWindowTitle(MapWindowNumber, mapWindowTitle(state_, column, row));
}

}  // namespace tilvero
