#include "ui/picture_drop.h"

#if TILVERO_PICTURES
#include <algorithm>

#include "convert/picture_cells.h"
#include "core/cell_colours.h"
#include "core/coloured_import.h"
#include "core/map_ops.h"
#include "core/picture_import.h"
#include "files/file_io.h"
#endif

namespace tilvero {

#if TILVERO_PICTURES
namespace {

constexpr const char* kTitle = "Picture";

// The editor's colours where the picture is drawn in them (the clear one
// stays clear), else the picture's own two.
TwoColourRule editorColours(const EditorState& state)
{
    return {TwoColourRule::Kind::Preferred, state.colorBit0, state.colorBit1};
}

// A picture of more colours than the view reads (hi-res two, a
// four-colour view its four), where the machine keeps a colour a cell and
// the view shows it: its cells with their colours, the C64's shared ones
// kept where they show every cell.
ColouredCells colouredScreen(const EditorState& state, convert::ByteSpan bytes, convert::ImageType type)
{
    CellColouring how;
    how.model = cellColourModel(state);
    how.view = state.charView;
    how.shared = CellColouring::Shared::Preferred;
    std::copy_n(state.c64Colours.begin(), how.c64Shared.size(), how.c64Shared.begin());
    return colourCells(convert::readPaletteEntries(bytes, type, how.model, kDefaultPaletteTolerance), how);
}

void importScreen(EditorState& state, EditorHost& host, convert::ByteSpan bytes, convert::ImageType type)
{
    const bool colourView = cellColoursShowIn(cellColourModel(state), state.charView);
    // In a four-colour view the picture is one of that view, in its colours.
    std::optional<CellGrid> plain;
    std::optional<ColouredCells> coloured;
    try {
        plain = isFourColour(state.charView) ? convert::readFourColourCells(bytes, type, 0, viewColours(state))
                                             : convert::readPictureCells(bytes, type, {editorColours(state), 0});
    } catch (const TooManyColours&) {
        if (!colourView)
            throw;
    } catch (const NotInColours&) {
        if (!colourView)
            throw;
    }
    if (!plain)
        coloured = colouredScreen(state, bytes, type);
    const CellGrid& grid = plain ? *plain : coloured->grid;
    const DistinctCells cells = distinctCells(grid);
    const int glyphs = cells.glyphs, limit = grid.glyphLimit();
    const MapSize size = mapSizeHolding(grid.columns, grid.rows).value_or(MapSize{kMaxMapWidth, kMaxMapHeight});
    // The cells a smaller picture leaves show an empty glyph: one of the
    // picture's own where it has one, else one kept free beside its glyphs.
    const bool surrounded = size.columns != grid.columns || size.rows != grid.rows;
    const bool ownEmpty = std::find(cells.cells.begin(), cells.cells.end(), Cell{0}) != cells.cells.end();
    const int exactBudget = surrounded && !ownEmpty ? limit - 1 : limit;
    // A fit may merge the picture's empty cell away: one glyph is kept free.
    const int fitBudget = surrounded ? limit - 1 : limit;
    PictureImport im;
    if (glyphs > exactBudget) {
        const std::string count = std::to_string(fitBudget);
        const std::string question =
            "The picture has " + std::to_string(glyphs) + " distinct cells, more than " +
            (surrounded ? "the " + count + " glyphs beside an empty one around it" : count + " glyphs") +
            ". Merge the nearest to fit it into " + count + "?";
        if (!host.askYesNo(kTitle, question))
            return;
        im = coloured ? importColouredFitted(*coloured, 0, fitBudget).picture : importFitted(grid, 0, fitBudget);
    } else {
        im = importExact(grid, 0, exactBudget);
    }
    int empty = im.glyphs;  // the first glyph the import leaves empty
    // The cells around a smaller picture take the colours of its own empty
    // cell where it has one (its paper), else the start colours.
    std::uint8_t around = kStartCellColour;
    for (std::size_t k = 0; k < im.codes.size(); ++k)
        if (cellOfGlyph(&im.charset[8 * std::size_t{im.codes[k]}]) == 0) {
            empty = im.codes[k];
            if (coloured)
                around = coloured->colours[k];
            break;
        }
    state.charset = im.charset;
    state.characterMap.fill(surrounded ? empty : 0);
    for (int y = 0; y < im.rows; ++y)
        for (int x = 0; x < im.columns; ++x)
            mapCell(state, x, y) = im.codes[static_cast<std::size_t>(y) * im.columns + x];
    if (coloured) {
        state.cellColours.fill(around);
        for (int y = 0; y < im.rows; ++y)
            for (int x = 0; x < im.columns; ++x)
                cellColour(state, x, y) = coloured->colours[static_cast<std::size_t>(y) * im.columns + x];
        std::copy(coloured->c64Shared.begin(), coloured->c64Shared.end(), state.c64Colours.begin());
        state.cellColoursShown = true;
        host.showCellColours();
    }
    state.mapWidth = size.columns;
    state.mapHeight = size.rows;
    host.showMapSize();
    host.refreshCharset();
}

void importSheet(EditorState& state, EditorHost& host, convert::ByteSpan bytes, convert::ImageType type)
{
    const RgbImage image = convert::decodeImage(bytes, type);
    if (isFourColour(state.charView)) {
        state.charset = convert::readSheetInView(image, viewColours(state), 0).glyphs;
        host.refreshCharset();
        return;
    }
    // The editor's colours where the sheet is drawn in them, else its own two.
    const GlyphColours editor{state.colorBit0, state.colorBit1};
    const convert::Font font = convert::readSheet(
        image, drawnIn(image, editor.bit0, editor.bit1) ? std::optional<GlyphColours>(editor) : std::nullopt, 0);
    state.charset = font.glyphs;
    host.refreshCharset();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readDroppedFile(EditorHost& host, const std::string& path, std::int64_t size,
                                                         std::size_t limit, const char* title)
{
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::min<std::int64_t>(size, static_cast<std::int64_t>(limit))) + 1);
    host.betweenSizeAndRead();
    ReadableFile file = ReadableFile::open(path);
    if (!file.isOpen()) {
        host.messageBox(title, "cannot be opened: ", path);
        return std::nullopt;
    }
    bytes.resize(file.read(bytes));
    return bytes;
}

bool dropPicture(EditorState& state, EditorHost& host, DropCanvas canvas, const std::string& path)
{
    if (path.find('\n') != std::string::npos)
        return false;
    const auto type = convert::pictureTypeOfPath(path);
    const FileProbe probe = type ? probeFile(path) : FileProbe{};
    if (!type || probe.kind != FileProbe::Kind::Regular)
        return false;  // loaded as today: a missing file or a FIFO says so there
    const std::optional<convert::Bytes> read = readDroppedFile(host, path, probe.size, convert::kMaxImageFileBytes, kTitle);
    if (!read)
        return true;
    const convert::Bytes& bytes = *read;
    try {
        if (bytes.size() > convert::kMaxImageFileBytes)
            throw convert::ConvertError("picture file is larger than 32 MiB");
        if (canvas == DropCanvas::Map)
            importScreen(state, host, bytes, *type);
        else
            importSheet(state, host, bytes, *type);
    } catch (const std::runtime_error& e) {
        host.messageBox(kTitle, std::string(e.what()) + ": ", path);
    }
    return true;
}

#else
bool dropPicture(EditorState&, EditorHost&, DropCanvas, const std::string&) { return false; }
#endif

}  // namespace tilvero
