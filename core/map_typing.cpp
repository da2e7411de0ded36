/*
 * Writes typed characters as the current machine's codes at a text cursor kept in EditorState. The
 * key handlers start with showTextCursor, which stops them when the cursor is off the active map,
 * then write or move and ask for a redraw. placeTextCursor sets both the cursor and the start
 * column that nextRow returns to. typeText feeds a whole string through the same handlers, with
 * DeferredRedraw standing in for the host so that many keys cost one redraw.
 */
#include "core/map_typing.h"

#include <algorithm>

#include "core/cell_colours.h"

namespace tilvero {
namespace {

// The next row, back to the top from the last: the map does not scroll.
void nextRow(EditorState& s)
{
    const MapSize size = activeMapSize(s);
    // The start column may lie outside the current size, so it is held to it: 50 becomes 39 on a
    // map of 40 columns.
    s.textCursorColumn = std::clamp(s.textStartColumn, 0, size.columns - 1);
    s.textCursorRow = s.textCursorRow + 1 < size.rows ? s.textCursorRow + 1 : 0;
}

// Typing always writes the code, and the pen's colour with it where the paint mode paints colours.
void writeAtCursor(EditorState& s, int code)
{
    mapCell(s, s.textCursorColumn, s.textCursorRow) = code;
    if (paintsColours(s))
        cellColour(s, s.textCursorColumn, s.textCursorRow) = s.cellPen;
}

// A typing key shows the cursor where it lies on the active map; false when it lies elsewhere.
bool showTextCursor(EditorState& s)
{
    // This check is what lets the handlers write at the cursor without testing the position again.
    if (!activeMapSize(s).contains(s.textCursorColumn, s.textCursorRow))
        return false;
    s.textCursorShown = true;
    return true;
}

// Hands every call on but the map's redraws, which it only notes.
class DeferredRedraw final : public EditorHost {
public:
    explicit DeferredRedraw(EditorHost& host) : host_(host) {}
    bool redrawn() const { return redrawn_; }

    void refreshCharset() override { host_.refreshCharset(); }
    // However many redraws are asked for, one flag remains, which typeText reads at the end.
    void redrawMap() override { redrawn_ = true; }
    void updateRangeLabels() override { host_.updateRangeLabels(); }
    void showRangeTrackBars() override { host_.showRangeTrackBars(); }
    void showDragMode() override { host_.showDragMode(); }
    void showMapGrid() override { host_.showMapGrid(); }
    void showTextMachine() override { host_.showTextMachine(); }
    void showMapSize() override { host_.showMapSize(); }
    void showCellColours() override { host_.showCellColours(); }
    void refuseCharacter(char32_t c) override { host_.refuseCharacter(c); }
    void refuseBlock() override { host_.refuseBlock(); }
    void messageBox(std::string_view title, std::string_view text, std::string_view path) override
    {
        host_.messageBox(title, text, path);
    }
    bool askYesNo(std::string_view title, std::string_view text) override { return host_.askYesNo(title, text); }
    FileChoice openRequester(const FileRequest& request) override { return host_.openRequester(request); }
    FileChoice saveRequester(const FileRequest& request) override { return host_.saveRequester(request); }
    ClipboardPort& clipboard() override { return host_.clipboard(); }
    void betweenSizeAndRead() override { host_.betweenSizeAndRead(); }

private:
    // A reference, not owned: the host must outlive this object.
    EditorHost& host_;
    bool redrawn_ = false;
};

}  // namespace

const TextCodes& currentTextCodes(const EditorState& state)
{
    const auto tables = textCodeTables();
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. An index outside the tables gives the default codes.
    return state.textMachine >= 0 && static_cast<std::size_t>(state.textMachine) < tables.size()
               ? tables[static_cast<std::size_t>(state.textMachine)]
               : defaultTextCodes();
}

void setTextMachine(EditorState& s, EditorHost& host, int machine)
{
    if (machine < 0 || static_cast<std::size_t>(machine) >= textCodeTables().size())
        return;
    // Codes already on the map are not converted; only later typing uses the new machine.
    s.textMachine = machine;
    host.showTextMachine();
}

bool textCursorOnMap(const EditorState& s) { return activeMapSize(s).contains(s.textCursorColumn, s.textCursorRow); }

// Neither checks the position nor redraws. A cell off the active map is stored as it is, and the
// typing keys then do nothing.
void placeTextCursor(EditorState& s, int column, int row)
{
    s.textCursorColumn = column;
    s.textCursorRow = row;
    s.textStartColumn = column;
    s.textCursorShown = false;
}

void hideTextCursor(EditorState& s, EditorHost& host)
{
    if (!s.textCursorShown)
        return;
    s.textCursorShown = false;
    host.redrawMap();
}

void moveTextCursor(EditorState& s, EditorHost& host, int dx, int dy)
{
    if (!showTextCursor(s))
        return;
    const MapSize size = activeMapSize(s);
    // The arrows stop at the edges, unlike typing, which wraps to the next row.
    s.textCursorColumn = std::clamp(s.textCursorColumn + dx, 0, size.columns - 1);
    s.textCursorRow = std::clamp(s.textCursorRow + dy, 0, size.rows - 1);
    s.textStartColumn = s.textCursorColumn;
    host.redrawMap();
}

bool typeCharacter(EditorState& s, EditorHost& host, char32_t c, LastTyped* last)
{
    // Without a cursor nothing is typed, yet the result is true, so typeText does not count the
    // character as refused.
    if (!showTextCursor(s))
        return true;
    const TextCodes& codes = currentTextCodes(s);
    // The cell is rewritten only if nothing has changed since it was typed: same cursor, same
    // machine, cell still on the active map and still holding that code. Otherwise an accent could
    // land on a cell that has since been edited.
    if (last && last->cursorColumn == s.textCursorColumn && last->cursorRow == s.textCursorRow &&
        last->machine == s.textMachine && activeMapSize(s).contains(last->column, last->row) &&
        mapCell(s, last->column, last->row) == last->code) {
        const char32_t pair[] = {last->character, c};
        const std::u32string composed = composedCharacters(std::u32string_view(pair, 2));
        // One character left means the pair merged: e followed by U+0301 becomes U+00E9. If both
        // remain, c is typed below as a character of its own.
        if (composed.size() == 1) {
            const int code = codeForCharacter(codes, composed[0]);
            if (code >= 0) {
                // Written directly because the cursor has already moved on; the cell's colour
                // stays as it was. Updating last lets a further mark compose with the result.
                mapCell(s, last->column, last->row) = code;
                last->code = code;
                last->character = composed[0];
            }
            host.redrawMap();
            // When the machine lacks the composed character, the call ends here with the earlier
            // letter kept, rather than typing the accent separately.
            return code >= 0;
        }
    }
    const int code = codeForCharacter(codes, c);
    if (code >= 0) {
        // Saved before the cursor advances, because last needs both the written cell and the
        // cursor's position after any wrap.
        const int column = s.textCursorColumn, row = s.textCursorRow;
        writeAtCursor(s, code);
        if (++s.textCursorColumn >= activeMapSize(s).columns)
            nextRow(s);
        if (last)
            *last = {column, row, s.textCursorColumn, s.textCursorRow, s.textMachine, code, c};
    }
    host.redrawMap();  // a refused character shows the cursor too, where it would have gone
    return code >= 0;
}

void typeReturn(EditorState& s, EditorHost& host)
{
    if (!showTextCursor(s))
        return;
    nextRow(s);
    host.redrawMap();
}

void typeTab(EditorState& s, EditorHost& host)
{
    if (!showTextCursor(s))
        return;
    const int columns = activeMapSize(s).columns;
    // The stop is past the cursor even when it already stands on a multiple of 8: column 5 goes to
    // 8, and 8 to 16. The minimum keeps the writes on the row when the width is no multiple of 8.
    const int stop = std::min((s.textCursorColumn / 8 + 1) * 8, columns);
    // The cursor itself is the loop variable, since writeAtCursor writes wherever it stands.
    for (; s.textCursorColumn < stop; ++s.textCursorColumn)
        writeAtCursor(s, currentTextCodes(s).space);
    if (s.textCursorColumn >= columns)
        nextRow(s);
    host.redrawMap();
}

void typeBackspace(EditorState& s, EditorHost& host)
{
    if (!showTextCursor(s))
        return;
    // In column 0 it does not go back to the row above, but the cursor is still shown and redrawn.
    if (s.textCursorColumn > 0) {
        --s.textCursorColumn;
        writeAtCursor(s, currentTextCodes(s).space);
    }
    host.redrawMap();
}

void typeDelete(EditorState& s, EditorHost& host)
{
    if (!showTextCursor(s))
        return;
    // Cells to the right do not close up, and the cursor stays.
    writeAtCursor(s, currentTextCodes(s).space);
    host.redrawMap();
}

int typeText(EditorState& s, EditorHost& host, std::string_view text)
{
    std::u32string typed;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = decodeUtf8(text, pos);
        if (pos == start) {  // not UTF-8: a stray byte types nothing
            // decodeUtf8 left pos where it was, so without this step the loop would never end.
            ++pos;
            continue;
        }
        typed += c;
    }
    DeferredRedraw quiet(host);
    int refused = 0;
    // The whole text is composed beforehand, so typeCharacter needs no record of the last
    // character here.
    const std::u32string composed = composedCharacters(typed);
    for (std::size_t i = 0; i < composed.size(); ++i) {
        const char32_t c = composed[i];
        if (c == U'\n' || c == U'\r') {
            // Skips the line feed of a pair, which would otherwise count as a second Return.
            if (c == U'\r' && i + 1 < composed.size() && composed[i + 1] == U'\n')
                ++i;
            typeReturn(s, quiet);
        } else if (c == U'\t') {
            typeTab(s, quiet);
        } else if (c >= 32 && c != 127 && !(c >= 0x80 && c < 0xA0) && !typeCharacter(s, quiet, c)) {
            // Control characters fail the tests before typeCharacter is called, so they are
            // dropped without being counted.
            ++refused;
        }
    }
    // Stays false for an empty text or a cursor off the map, and the host is then not asked to
    // redraw.
    if (quiet.redrawn())
        host.redrawMap();
    return refused;
}

}  // namespace tilvero
