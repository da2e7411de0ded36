/*
 * Moves the editor's font, map and cell colours between EditorState and disk, reached through a
 * file requester or a drop on a canvas, and exports the charset image. A load takes the file's
 * size with probeFile, calls betweenSizeAndRead, then opens the file separately, so the read is
 * bounded by space fixed beforehand and not by the earlier size being still true. A save passes
 * its bytes to one helper that replaces the file whole. Map and colour files are bare cells
 * without dimensions, so the active map size must match between saving and loading.
 */
#include "files/file_ops.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <vector>

#include "files/charset_bmp.h"
#include "files/file_io.h"

namespace tilvero {

namespace {

constexpr const char* kOpenTitle = "Please choose file to load";
constexpr const char* kSaveTitle = "Please choose file to save";
// The order matters: openFile takes pattern index 0 as a font and 1 as a map.
constexpr const char* kOpenPatterns = "Font (*.fnt)|*.fnt|Character map (*.map)|*.map";
constexpr const char* kFontPatterns = "Font (*.fnt)|*.fnt";
constexpr const char* kMapPatterns = "Character map (*.map)|*.map";
constexpr const char* kImagePatterns = ".bmp";
constexpr const char* kCellColourPatterns = "Cell colours (*.col)|*.col";


// The active area, kept inside the grid's capacity whatever the fields say.

void save(EditorHost& host, const std::string& path, std::span<const std::uint8_t> bytes)
{
    // On failure the old file is still intact; the user sees the message, but callers are not
    // told.
    if (!writeFileAtomically(path, bytes))
        host.messageBox("Save file", "File Error:", path);
}

// A plane of the active map, row by row, as its file holds it.
template <class Cell>
std::vector<std::uint8_t> activeCells(const EditorState& state, Cell cell)
{
    const auto [columns, rows] = activeMapSize(state);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(columns) * rows);
    // Row by row, so cell (x, y) lands at y * columns + x, which the loaders undo. Only the low
    // byte of a cell's value is stored.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            bytes.push_back(static_cast<std::uint8_t>(cell(x, y) & 0xFF));
    return bytes;
}

}  // namespace

void loadFont(EditorState& state, EditorHost& host, const std::string& path)
{
    // An empty path and one of spaces alone both end here, without a message.
    if (path.find_first_not_of(' ') == std::string::npos)
        return;

    const FileProbe probe = probeFile(path);
    if (probe.kind == FileProbe::Kind::Special) {
        host.messageBox("Read error", "", path);
        return;
    }
    std::int64_t size = probe.size;
    // 768 bytes are 96 characters of 8 bytes, so from 32 on they fill characters 32 to 127. This
    // has to come before the offset is worked out from currentChar.
    if (size == 768 && host.askYesNo("ZX font", "Do yo want to place at pos #32?")) {
        state.currentChar = 32;
        state.cursorColumn = 0;
        state.cursorRow = 2;
    }
    // Catches a missing file (-1), a directory (-2) and an empty file (0), so the size is positive
    // when it is cast for the subspan.
    if (size <= 0) {
        host.messageBox("No file", "", path);
        return;
    }
    const std::size_t offset = 8 * static_cast<std::size_t>(state.currentChar);
    // Clips the font at the end of the charset: at character 32 the offset is 256, leaving
    // kCharsetBytes - 256 bytes to fill.
    size = std::min<std::int64_t>(size, static_cast<std::int64_t>(kCharsetBytes - offset));

    host.betweenSizeAndRead();
    ReadableFile file = ReadableFile::open(path);
    if (!file.isOpen()) {
        host.messageBox("Read error", "", path);
        return;
    }
    state.lastDirectory = directoryPart(path);
    // A file that changed since its size was taken yields at most size bytes;
    // a short read leaves the rest of the buffer as it was.
    file.read(std::span(state.charset).subspan(offset, static_cast<std::size_t>(size)));
}

// A file shorter than the map is accepted: it fills the first cells and the rest keep their
// values.
void loadMap(EditorState& state, EditorHost& host, const std::string& path)
{
    const auto [columns, rows] = activeMapSize(state);
    const std::int64_t cells = std::int64_t{columns} * rows;

    const FileProbe probe = probeFile(path);
    // Missing files, directories and devices have sizes of 0 or less and pass this test;
    // ReadableFile::open refuses them below.
    if (probe.size > cells) {
        host.messageBox("Open File", "to big map:", path);
        return;
    }
    host.betweenSizeAndRead();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(cells));
    std::size_t count = 0;
    {
        ReadableFile file = ReadableFile::open(path);
        if (!file.isOpen()) {
            host.messageBox("Open File", "unable to open:", path);
            return;
        }
        count = file.read(bytes);
    }
    // With 40 columns, byte 85 goes to column 5, row 2. The division is reached only when count is
    // above 0, hence columns is not zero.
    for (std::size_t i = 0; i < count; ++i)
        mapCell(state, static_cast<int>(i % columns), static_cast<int>(i / columns)) = bytes[i];
    host.redrawMap();
    state.mapFilePath = path;
}

void openFile(EditorState& state, EditorHost& host)
{
    const FileChoice choice = host.openRequester({kOpenTitle, state.lastDirectory, kOpenPatterns});
    if (choice.path.empty())
        return;
    state.lastDirectory = directoryPart(choice.path);
    // The .col ending wins over the chosen pattern, as the requester offers no pattern for
    // colours; otherwise the pattern decides, not the file's extension.
    if (isCellColourFile(choice.path)) {
        loadCellColours(state, host, choice.path);
    } else if (choice.patternIndex == 0) {
        loadFont(state, host, choice.path);
        host.refreshCharset();
    } else if (choice.patternIndex == 1) {
        loadMap(state, host, choice.path);
        state.mapFilePath = choice.path;
    }
}

// A length of -1 saves the active map; any other is the number of font bytes to save from the
// current character on.
void saveFile(EditorState& state, EditorHost& host, int length)
{
    const bool mapVariant = length == -1;
    const std::size_t offset = 8 * static_cast<std::size_t>(state.currentChar);
    // The sign is tested before the cast: at offset 256, a length of -8 would wrap round to a sum
    // of 248 and pass.
    if (!mapVariant && (length < 0 || static_cast<std::size_t>(length) + offset > kCharsetBytes)) {
        host.messageBox("Save File", "out of size");
        return;
    }
    const FileChoice choice = host.saveRequester({kSaveTitle, mapVariant ? state.mapFilePath : state.lastDirectory,
                                                  mapVariant ? kMapPatterns : kFontPatterns});
    if (choice.path.empty())
        return;
    state.lastDirectory = directoryPart(choice.path);
    const std::string path = withExtension(choice.path, mapVariant ? ".map" : ".fnt");

    if (!mapVariant) {
        save(host, path, std::span<const std::uint8_t>(state.charset).subspan(offset, static_cast<std::size_t>(length)));
        return;
    }
    save(host, path, activeCells(state, [&](int x, int y) { return mapCell(state, x, y); }));
}

void saveCharsetImage(EditorState& state, EditorHost& host, const RgbImage& overviewImage)
{
    const FileChoice choice = host.saveRequester({kSaveTitle, state.lastDirectory, kImagePatterns});
    if (choice.path.empty())
        return;
    state.lastDirectory = directoryPart(choice.path);
    const std::string path = withExtension(choice.path, ".bmp");
    save(host, path, encodeCharsetBmp(overviewImage));
}

void handleFileDrop(EditorState& state, EditorHost& host, DropCanvas canvas, const std::string& paths)
{
    switch (canvas) {
    case DropCanvas::Overview:
        loadFont(state, host, paths);
        host.refreshCharset();
        break;
    case DropCanvas::Map:
        // The canvas decides how a file is read, so only a drop on the map is tested for colours.
        if (isCellColourFile(paths)) {
            loadCellColours(state, host, paths);
            break;
        }
        loadMap(state, host, paths);
        host.redrawMap();
        break;
    }
}

bool isCellColourFile(const std::string& path)
{
    // The length test keeps size() - 4 from wrapping below zero. Text with a newline is refused
    // even if it ends in .col.
    if (path.size() < 4 || path.find('\n') != std::string::npos)
        return false;
    std::string tail = path.substr(path.size() - 4);
    // Taking unsigned char matters, since tolower is undefined for negative values other than EOF.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".col";
}

// Unlike loadMap, this takes only a file of exactly the map's size, and changes no cell until all
// of it has been read.
void loadCellColours(EditorState& state, EditorHost& host, const std::string& path)
{
    const auto [columns, rows] = activeMapSize(state);
    const std::int64_t cells = std::int64_t{columns} * rows;
    // Read only when its size is the map's, so a FIFO or a device never blocks.
    const FileProbe probe = probeFile(path);
    if (probe.kind == FileProbe::Kind::Regular && probe.size != cells) {
        host.messageBox("Open File", "not the map's size:", path);
        return;
    }
    if (probe.kind != FileProbe::Kind::Regular) {
        host.messageBox("Open File", "unable to open:", path);
        return;
    }
    host.betweenSizeAndRead();
    // The spare byte reveals a file that has grown: for 1000 cells, a longer file gives a count of
    // 1001 and fails the test below.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(cells) + 1);
    std::size_t count = 0;
    {
        ReadableFile file = ReadableFile::open(path);
        if (!file.isOpen()) {
            host.messageBox("Open File", "unable to open:", path);
            return;
        }
        count = file.read(bytes);
    }
    if (count != static_cast<std::size_t>(cells)) {  // it changed since its size was taken
        host.messageBox("Open File", "not the map's size:", path);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        cellColour(state, static_cast<int>(i % columns), static_cast<int>(i / columns)) = bytes[i];
    state.cellColoursShown = true;
    host.showCellColours();
    host.redrawMap();
}

void saveCellColours(EditorState& state, EditorHost& host)
{
    // Beside the map, under its name.
    std::string proposed = state.mapFilePath;
    const std::size_t dot = proposed.rfind('.');
    // Cuts the extension only if the dot lies inside the file name: "/a.b/map" keeps its folder's
    // dot, and "/a/.map" keeps its leading one.
    if (dot != std::string::npos && dot > directoryPart(proposed).size())
        proposed.resize(dot);
    const FileChoice choice = host.saveRequester({kSaveTitle, proposed + ".col", kCellColourPatterns});
    if (choice.path.empty())
        return;
    state.lastDirectory = directoryPart(choice.path);
    const std::string path = withExtension(choice.path, ".col");
    save(host, path, activeCells(state, [&](int x, int y) { return cellColour(state, x, y); }));
}

}  // namespace tilvero
