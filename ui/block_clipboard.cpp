/*
 * Puts map blocks and glyph runs on the clipboard in several formats at once and reads them back
 * into the editor. Copying prepares its items first and opens the clipboard just to hand them
 * over; pasting fetches the bytes, closes the clipboard and then changes the map or charset. The
 * format ids in state.blockFormats tie the two sides together: registration has to fill them
 * first, and an id of 0 drops that format from both. Without TILVERO_PICTURES the picture steps
 * yield nothing.
 */
#include "ui/block_clipboard.h"

#include <algorithm>
#include <cstring>

#include "core/cell_colours.h"
#include "core/char_view.h"
#include "core/charset_ops.h"
#include "core/charset_picture.h"
#include "core/map_block.h"
#include "core/map_typing.h"

#if TILVERO_PICTURES
#include "convert/formats.h"
#include "convert/picture_cells.h"
#endif

namespace tilvero {
namespace {

constexpr const char* kPictureTitle = "Picture";

// The glyphs of a run of glyphs on a sheet as the overview draws them, up
// to 16 a row; the cells past the last glyph are empty.
[[maybe_unused]] RgbImage glyphSheet(const EditorState& state, int first, int count)
{
    // The run goes to the start of a zeroed charset, which is drawn whole and then cropped, so the
    // cells after the last glyph show blank glyphs. The caller keeps first + count within the
    // charset.
    CharsetBuffer run{};
    std::memcpy(run.data(), &state.charset[8 * static_cast<std::size_t>(first)], 8 * static_cast<std::size_t>(count));
    const RgbImage sheet = drawCharsetSheetInView(run, viewColours(state), 1);
    // At 16 a row, 20 glyphs give 16 columns and (20 + 15) / 16 = 2 rows; 5 glyphs give 5 columns
    // and 1 row.
    const int columns = std::min(count, kSheetGlyphsPerSide), rows = (count + kSheetGlyphsPerSide - 1) / kSheetGlyphsPerSide;
    return sheet.copyRect(0, 0, kGlyphPixels * columns, kGlyphPixels * rows);
}

// The block as the map draws it, one picture pixel a glyph pixel, without
// the grid: in the view's colours, or each cell in its own where the map
// shows the cells' colours.
[[maybe_unused]] RgbImage blockPicture(const EditorState& state, const MapBlock& block)
{
    const CellColourModel model = cellColourModel(state);
    if (state.cellColoursShown && cellColoursShowIn(model, state.charView))
        return drawColouredMapPicture(state.charset, block.codes, block.colours, block.columns, block.rows, false,
                                      model, state.charView, state.c64Colours, 1);
    return drawMapPictureInView(state.charset, block.codes, block.columns, block.rows, false, viewColours(state), 1);
}

// An empty result means there is no picture to offer; both copy functions then leave the picture
// item out.
std::vector<std::uint8_t> pictureBytes([[maybe_unused]] const RgbImage& image)
{
#if TILVERO_PICTURES
    return convert::encodePng(image);
#else
    return {};
#endif
}

std::vector<std::uint8_t> textBytes(const std::string& text) { return {text.begin(), text.end()}; }

// The block read from a PNG as a dropped screen is read, in the view.
std::optional<MapBlock> blockOfPicture(EditorState& state, EditorHost& host,
                                       [[maybe_unused]] const std::vector<std::uint8_t>& bytes)
{
#if TILVERO_PICTURES
    try {
        const convert::ImageType type = convert::pictureType(bytes, convert::ImageType::Png);
        // A four-colour view matches the picture against the view's colours; the other views read
        // it as two-colour cells, with the colours for bit 0 and bit 1 as the preferred pair.
        const CellGrid grid =
            isFourColour(state.charView)
                ? convert::readFourColourCells(bytes, type, 0, viewColours(state))
                : convert::readPictureCells(
                      bytes, type, {{TwoColourRule::Kind::Preferred, state.colorBit0, state.colorBit1}, 0});
        // Glyphs added to the charset: the overview shows them now, the
        // map once the block is stamped.
        MapBlock block = pictureBlock(state, grid);
        host.refreshCharset();
        return block;
    } catch (const std::runtime_error& e) {
        // The user hears the reason here, so a caller that gets no block back stays silent.
        host.messageBox(kPictureTitle, e.what());
    }
#else
    (void)state;
    (void)host;
#endif
    return std::nullopt;
}

}  // namespace

void registerBlockClipboardFormats(EditorState& state, EditorHost& host)
{
    // The id of the single glyph's format, glyphClipboardFormatId, is not set here, yet copyGlyphs
    // and pasteGlyphs need both it and the run's id to be nonzero.
    ClipboardPort& clipboard = host.clipboard();
    state.blockFormats.block = clipboard.registerFormat("tilvero-block");
    state.blockFormats.glyphs = clipboard.registerFormat("tilvero-glyphs");
    state.blockFormats.text = clipboard.registerFormat(kTextFormatName);
    state.blockFormats.picture = clipboard.registerFormat(kPictureFormatName);
}

void copySelection(EditorState& state, EditorHost& host)
{
    const CellRect rect = activeSelection(state);
    if (rect.empty())
        return;
    const BlockClipboardFormats& f = state.blockFormats;
    // One snapshot feeds all the items, so the block, its text and its picture show the same
    // cells.
    const MapBlock block = copyBlock(state, rect);
    std::vector<ClipboardItem> items;
    if (f.block)
        items.push_back({f.block, encodeBlock(block)});
    if (f.text)
        items.push_back({f.text, textBytes(blockText(block, currentTextCodes(state)))});
    if (f.picture)
        if (std::vector<std::uint8_t> png = pictureBytes(blockPicture(state, block)); !png.empty())
            items.push_back({f.picture, std::move(png)});
    ClipboardPort& clipboard = host.clipboard();
    // With no item to offer the clipboard is not opened at all, so its present content stays.
    if (items.empty() || !clipboard.open()) {
        host.refuseBlock();
        return;
    }
    clipboard.setData(items, {});
    clipboard.close();
}

void cutSelection(EditorState& state, EditorHost& host)
{
    if (activeSelection(state).empty())
        return;
    copySelection(state, host);
    clearSelection(state, host);
}

void pasteOntoMap(EditorState& state, EditorHost& host, int column, int row)
{
    const BlockClipboardFormats& f = state.blockFormats;
    ClipboardPort& clipboard = host.clipboard();
    if (!clipboard.open()) {
        host.refuseBlock();
        return;
    }
    // The first that reads: another editor's block, a picture, a text. The
    // owner's list is asked for once.
    std::optional<MapBlock> block;
    std::optional<std::vector<std::uint8_t>> picture, text;
    const bool listsBlock = f.block && clipboard.hasData(f.block);
    const bool listsPicture = f.picture && clipboard.hadData(f.picture);
    const bool listsText = f.text && clipboard.hadData(f.text);
    // Each later format is fetched only if the earlier ones gave nothing. A listed block that does
    // not decode therefore still lets a picture or a text through.
    if (listsBlock)
        if (const auto bytes = clipboard.data(f.block))
            block = decodeBlock(*bytes);
    if (!block && listsPicture)
        picture = clipboard.data(f.picture);
    // Zero bytes count as no picture, which lets the text below have its turn.
    if (picture && picture->empty())
        picture.reset();
    if (!block && !picture && listsText)
        text = clipboard.data(f.text);
    // Closed before the steps that follow, as reading a picture can put up a message box and would
    // hold the clipboard meanwhile.
    clipboard.close();

    if (picture)
        block = blockOfPicture(state, host, *picture);
    if (block) {
        floatBlock(state, host, std::move(*block), column, row);
        return;
    }
    if (picture)
        return;  // its message said why
    if (!text) {
        host.refuseBlock();
        return;
    }
    // A cell off the map is pulled to the nearest edge: on a 40x24 map, column 45 and row -1
    // become column 39 and row 0.
    if (!textCursorOnMap(state)) {
        const MapSize size = activeMapSize(state);
        placeTextCursor(state, std::clamp(column, 0, size.columns - 1), std::clamp(row, 0, size.rows - 1));
    }
    const std::string typed(text->begin(), text->end());
    // One refusal stands for the whole text, however large the result is.
    if (typeText(state, host, typed) > 0)
        host.refuseCharacter(0);
}

void copyGlyphs(EditorState& state, EditorHost& host)
{
    const std::uint32_t runFormat = state.blockFormats.glyphs;
    if (!state.rangeEnabled || runFormat == 0 || state.glyphClipboardFormatId == 0) {
        copyGlyphToClipboard(state, host);
        return;
    }
    // Both ends belong to the range, hence the + 1 below: 65 to 90 is 26 glyphs, or 208 bytes at 8
    // a glyph.
    const auto [first, last] = effectiveRange(state);
    const auto rows = [&](int glyph, int count) {
        const auto* begin = &state.charset[8 * static_cast<std::size_t>(glyph)];
        return std::vector<std::uint8_t>(begin, begin + 8 * count);
    };
    std::vector<ClipboardItem> items{{state.glyphClipboardFormatId, rows(state.currentChar, 1)},
                                     {runFormat, rows(first, last - first + 1)}};
    if (state.blockFormats.picture)
        if (std::vector<std::uint8_t> png = pictureBytes(glyphSheet(state, first, last - first + 1)); !png.empty())
            items.push_back({state.blockFormats.picture, std::move(png)});
    ClipboardPort& clipboard = host.clipboard();
    if (!clipboard.open()) {
        host.messageBox("clipboard", "clipboard error");
        return;
    }
    clipboard.setData(items, {});
    clipboard.close();
}

void pasteGlyphs(EditorState& state, EditorHost& host)
{
    const std::uint32_t runFormat = state.blockFormats.glyphs;
    // Stays empty when a format is missing, the clipboard does not open or the bytes do not
    // decode; all of these end in the single glyph's paste.
    std::optional<std::vector<std::uint8_t>> run;
    if (runFormat != 0 && state.glyphClipboardFormatId != 0) {
        ClipboardPort& clipboard = host.clipboard();
        if (clipboard.open()) {
            if (clipboard.hasData(runFormat))
                if (const auto bytes = clipboard.data(runFormat))
                    run = decodeGlyphRun(*bytes);
            clipboard.close();
        }
    }
    if (!run) {
        pasteGlyphFromClipboard(state, host);
        return;
    }
    // The bytes left from the current glyph to the end of the charset. Two glyphs before the end
    // that is 16, so a run of 10 glyphs (80 bytes) writes its first 16 and the rest is dropped,
    // not wrapped round.
    const std::size_t room = 8 * static_cast<std::size_t>(kGlyphCount - state.currentChar);
    std::copy_n(run->begin(), std::min(run->size(), room), &state.charset[8 * std::size_t{state.currentChar}]);
    host.refreshCharset();
}

}  // namespace tilvero
