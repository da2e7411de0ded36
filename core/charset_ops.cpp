/*
 * Edits the charset a whole glyph at a time: clearing, copying a range, inserting, deleting,
 * dragging, and copying and pasting through the clipboard. The edits work directly on the bytes in
 * the state, eight to a glyph, and then ask the host to refresh the charset. Map cells are not
 * renumbered, so a cell shows whatever glyph now sits at its code. The clipboard functions depend
 * on registerGlyphClipboardFormat having stored a format id, where 0 means there is none, and they
 * close the clipboard again after each successful open.
 */
#include "core/charset_ops.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tilvero {

namespace {

constexpr int kGlyphBytes = 8;
constexpr char kClipboardTitle[] = "clipboard";
constexpr char kNoFormatText[] = "No format available";

// The block copies below rely on a glyph's eight rows lying one after another from this address.
std::uint8_t* glyphRows(EditorState& state, int glyph) { return &glyphRow(state, glyph, 0); }

}  // namespace

void eraseAllGlyphs(EditorState& state, EditorHost& host)
{
    state.charset.fill(0);
    host.refreshCharset();
}

void setRangeBeginToCurrent(EditorState& state, EditorHost& host)
{
    state.rangeBegin = state.currentChar;
    host.showRangeTrackBars();
    // Moving a track bar from the program reports no event, so the labels are rewritten here.
    host.updateRangeLabels();
}

void setRangeEndToCurrent(EditorState& state, EditorHost& host)
{
    // The two ends are set independently, so the end may lie before the beginning;
    // copyRangeToCurrent takes its limits from effectiveRange, not from these fields.
    state.rangeEnd = state.currentChar;
    host.showRangeTrackBars();
    host.updateRangeLabels();
}

void setDragMode(EditorState& state, EditorHost& host, DragMode mode)
{
    state.dragMode = mode;
    host.showDragMode();
}

void copyRangeToCurrent(EditorState& state, EditorHost& host)
{
    auto [start, end] = effectiveRange(state);
    const int current = state.currentChar;
    // A destination starting inside the range would overwrite glyphs still to be read: copying
    // 10..20 to 12 would replace glyph 12 before its turn came.
    if (start <= current && current <= end) {
        host.messageBox("Tilvo", "Range Error!");
        return;
    }
    start = std::max(start, 0);
    end = std::min(end, kGlyphCount - 1);
    // The destination never overlaps the source from above, so ascending order
    // reads every source glyph before it can be overwritten.
    for (int i = start; i <= end; ++i) {
        const int d = current + (i - start);
        // Glyphs that would land past 255 are left out: 0..31 copied to 240 writes just the first
        // 16.
        if (d > kGlyphCount - 1)
            break;
        std::memcpy(glyphRows(state, d), glyphRows(state, i), kGlyphBytes);
    }
    host.refreshCharset();
}

void insertGlyph(EditorState& state, EditorHost& host)
{
    std::uint8_t* from = glyphRows(state, state.currentChar);
    std::uint8_t* const end = state.charset.data() + kCharsetBytes;
    // The blocks overlap, so this needs memmove. The length stops one glyph short of the end,
    // which pushes glyph 255 out; with glyph 255 current it is 0 and that glyph is simply cleared.
    // currentChar has to be 0..255 or the length would go wrong.
    std::memmove(from + kGlyphBytes, from, static_cast<std::size_t>(end - from - kGlyphBytes));
    std::memset(from, 0, kGlyphBytes);
    host.refreshCharset();
}

void deleteGlyph(EditorState& state, EditorHost& host)
{
    std::uint8_t* to = glyphRows(state, state.currentChar);
    std::uint8_t* const end = state.charset.data() + kCharsetBytes;
    std::memmove(to, to + kGlyphBytes, static_cast<std::size_t>(end - to - kGlyphBytes));
    // After the shift the last glyph stands at both 254 and 255, so the second copy is blanked.
    std::memset(glyphRows(state, kGlyphCount - 1), 0, kGlyphBytes);
    host.refreshCharset();
}

void dropGlyph(EditorState& state, EditorHost& host, int source, int targetColumn, int targetRow)
{
    // Wide arithmetic: the cell comes from a pointer that may lie far off the canvas.
    const long long target = 16LL * targetRow + targetColumn;
    // Dropping a glyph on itself changes nothing, and returning here also keeps memcpy from being
    // given the same block twice.
    if (target == source)
        return;
    const DragMode mode = state.dragMode;
    // Column and row are checked separately because their sum can hide a miss: column 16 of row 0
    // gives 16, the first glyph of the next row. Past this test the target is 0..255 and fits an
    // int.
    if (targetColumn < 0 || targetColumn > 15 || targetRow < 0 || targetRow > 15 || source < 0 ||
        source > kGlyphCount - 1)
        return;
    std::uint8_t* s = glyphRows(state, source);
    std::uint8_t* t = glyphRows(state, static_cast<int>(target));
    if (mode == DragMode::Swap)
        std::swap_ranges(s, s + kGlyphBytes, t);
    else
        std::memcpy(t, s, kGlyphBytes);
    host.refreshCharset();
}

void registerGlyphClipboardFormat(EditorState& state, EditorHost& host)
{
    state.glyphClipboardFormatId = host.clipboard().registerFormat("tilvero");
}

void copyGlyphToClipboard(EditorState& state, EditorHost& host)
{
    if (state.glyphClipboardFormatId == 0) {
        host.messageBox(kClipboardTitle, kNoFormatText);
        return;
    }
    const std::uint8_t* rows = glyphRows(state, state.currentChar);
    const std::vector<std::uint8_t> block(rows, rows + kGlyphBytes);
    ClipboardPort& clipboard = host.clipboard();
    if (!clipboard.open()) {
        host.messageBox(kClipboardTitle, "clipboard error");
        return;
    }
    if (const std::uint32_t run = state.blockFormats.glyphs) {
        // A run of glyphs copied before would be pasted in place of this one.
        const ClipboardItem item{state.glyphClipboardFormatId, block};
        clipboard.setData(std::span(&item, 1), std::span(&run, 1));
    } else {
        clipboard.setData(state.glyphClipboardFormatId, block);
    }
    clipboard.close();
}

void pasteGlyphFromClipboard(EditorState& state, EditorHost& host)
{
    if (state.glyphClipboardFormatId == 0) {
        host.messageBox(kClipboardTitle, kNoFormatText);
        return;
    }
    ClipboardPort& clipboard = host.clipboard();
    // A clipboard that can't be opened ends the paste without a message, while copying reports it.
    if (!clipboard.open())
        return;
    const auto block = clipboard.data(state.glyphClipboardFormatId);
    if (!block) {
        host.messageBox(kClipboardTitle, kNoFormatText);
    } else if (block->size() == kGlyphBytes) {
        // Data of another length is ignored without a message, so the copy never reads past the
        // block or leaves a glyph half written.
        std::memcpy(glyphRows(state, state.currentChar), block->data(), kGlyphBytes);
        host.refreshCharset();
    }
    clipboard.close();
}

bool clipboardHasGlyph(const EditorState& state, EditorHost& host)
{
    if (state.glyphClipboardFormatId == 0)
        return false;
    ClipboardPort& clipboard = host.clipboard();
    // False can also mean that the clipboard could not be opened just now, not that it holds no
    // glyph.
    if (!clipboard.open())
        return false;
    const bool present = clipboard.hasData(state.glyphClipboardFormatId);
    clipboard.close();
    return present;
}

}  // namespace tilvero
