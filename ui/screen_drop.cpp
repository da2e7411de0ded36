/*
 * Loads a dropped screen file into the map, its cell colours and, where needed, the charset.
 * dropScreen decides whether the file is one to take here, reads its bytes and hands them to
 * loadScreen, which decodes them, settles the glyphs and the machine, and then writes the editor
 * state. Reading, the size check and the question about merging glyphs all come before the first
 * write, so a refusal there leaves the old map as it was. The host is told to redraw once the
 * state is filled.
 */
#include "ui/screen_drop.h"

#if TILVERO_PICTURES
#include <algorithm>

#include "convert/screen_formats.h"
#include "core/map_ops.h"
#include "core/map_typing.h"
#include "core/picture_import.h"
#include "core/text_codes.h"
#include "files/file_io.h"
#include "ui/picture_drop.h"
#endif

namespace tilvero {

#if TILVERO_PICTURES
namespace {

constexpr const char* kTitle = "Screen";

// The machine whose colours the screen keeps, unless the current one reads them alike.
int machineOf(const EditorState& state, CellColourModel model)
{
    // Machines can share a colour model, so a current one that already fits is kept.
    if (cellColourModel(state) == model)
        return state.textMachine;
    // Any model other than the Spectrum's and the C64's falls to "cga".
    return textCodesIndex(model == CellColourModel::Spectrum ? "zx" : model == CellColourModel::C64 ? "c64" : "cga");
}

// A bitmap screen's cells made glyphs as a dropped picture's are: the
// screen's own charset where it draws every cell, else every distinct cell
// a glyph, the nearest merged into 256 when the user says so.
std::optional<PictureImport> glyphsOf(EditorHost& host, const convert::ScreenRead& read)
{
    if (read.hasCharset)
        if (std::optional<PictureImport> own = convert::importOntoOwnCharset(*read.cells, read.screen.charset))
            return own;
    // Counting first means the question is put only when cells must be merged: 256 distinct cells
    // import exactly, 257 ask.
    const int glyphs = distinctCells(*read.cells).glyphs;
    if (glyphs <= kGlyphCount)
        return importExact(*read.cells, 0, kGlyphCount);
    const std::string question = "The screen has " + std::to_string(glyphs) +
                                 " distinct cells, more than 256 glyphs. Merge the nearest to fit it into 256?";
    if (!host.askYesNo(kTitle, question))
        return std::nullopt;
    return importFitted(*read.cells, 0, kGlyphCount);
}

void loadScreen(EditorState& state, EditorHost& host, const convert::ScreenFormat& format, convert::ByteSpan bytes)
{
    const convert::ScreenRead read = format.read(bytes);
    const Screen& screen = read.screen;
    const std::optional<MapSize> size = mapSizeHolding(screen.columns, screen.rows);
    if (!size)
        throw convert::ConvertError(std::to_string(screen.columns) + "x" + std::to_string(screen.rows) +
                                    " cells do not fit the map's 80x50");
    CharsetBuffer charset = state.charset;  // a screen of codes alone is drawn in the charset the editor has
    std::vector<std::uint8_t> codes = screen.codes;
    if (read.cells) {
        const std::optional<PictureImport> im = glyphsOf(host, read);
        // The user declined the merge: nothing has been written to the state yet.
        if (!im)
            return;
        charset = im->charset;
        codes = im->codes;
    } else if (read.hasCharset) {
        charset = screen.charset;
    }
    const int machine = machineOf(state, screen.model);
    // The blank comes from the machine about to be set, not the current one, since the codes will
    // be read as that machine's.
    const std::uint8_t space = textCodeTables()[static_cast<std::size_t>(machine)].space;
    state.charset = charset;
    for (int x = 0; x < kMapColumns; ++x)
        for (int y = 0; y < kMapRows; ++y) {
            const bool inside = x < screen.columns && y < screen.rows;
            // Screens are stored row by row at their own width: with 40 columns, cell (3,2) is at
            // 2*40+3 = 83. Without the inside test, x = 40 in row 0 would pick up the first cell
            // of row 1.
            const std::size_t at = static_cast<std::size_t>(y) * screen.columns + x;
            // The size tests cover a screen with fewer codes or colours than cells; the whole map
            // is written, so nothing of the old one remains outside the screen.
            mapCell(state, x, y) = inside && at < codes.size() ? codes[at] : space;
            cellColour(state, x, y) = inside && at < screen.colours.size() ? screen.colours[at] : kStartCellColour;
        }
    state.mapWidth = size->columns;
    state.mapHeight = size->rows;
    setTextMachine(state, host, machine);
    state.cellColoursShown = true;
    host.showCellColours();
    host.showMapSize();
    host.refreshCharset();
}

const convert::ScreenFormat* readableScreen(const std::string& path)
{
    const convert::ScreenFormat* format = convert::screenFormatOfPath(path);
    if (!format || !format->read)
        return nullptr;
    // A path shorter than four characters is compared whole, as substr would otherwise start
    // before its beginning.
    std::string lower(path.size() >= 4 ? path.substr(path.size() - 4) : path);
    // Taking the character as unsigned matters: tolower is undefined for negative values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == ".bin" || lower == ".prg" ? nullptr : format;
}

}  // namespace

bool dropScreen(EditorState& state, EditorHost& host, const std::string& path)
{
    if (path.find('\n') != std::string::npos)
        return false;
    const convert::ScreenFormat* format = readableScreen(path);
    const FileProbe probe = format ? probeFile(path) : FileProbe{};
    if (!format || probe.kind != FileProbe::Kind::Regular)
        return false;  // loaded as today: a missing file or a FIFO says so there
    const std::optional<std::vector<std::uint8_t>> read = readDroppedFile(host, path, probe.size, format->maxInputBytes, kTitle);
    // Still true, so the other drops do not try the file as well.
    if (!read)
        return true;
    const std::vector<std::uint8_t>& bytes = *read;
    try {
        // Checks the bytes actually read, as probe.size was taken earlier; thrown inside the try,
        // it reaches the same message box as a decoding error.
        if (bytes.size() > format->maxInputBytes)
            throw convert::ConvertError("larger than a " + std::string(format->name) + " file can be");
        loadScreen(state, host, *format, bytes);
    } catch (const std::runtime_error& e) {
        host.messageBox(kTitle, std::string(e.what()) + ": ", path);
    }
    return true;
}

#else
// Built without pictures, every drop is left to the others.
bool dropScreen(EditorState&, EditorHost&, const std::string&) { return false; }
#endif

}  // namespace tilvero
