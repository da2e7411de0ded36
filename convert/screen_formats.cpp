/*
 * Puts every screen format behind one table, so callers look up a row by name or by extension and
 * then call its function pointers. PC writers share one adapter that turns the general writing
 * options into the PC kind before the call. Separate from the table, a bitmap screen's cells can
 * be turned into codes of a charset that came with it, by exact lookup. A failed lookup gives
 * nullptr or nullopt instead of an exception.
 */
#include "convert/screen_formats.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "convert/c64_screen.h"
#include "convert/pc_screen.h"
#include "convert/zx_screen.h"

namespace tilvero::convert {
namespace {

// The PC's files take a SAUCE record titled with the output's name.
PcScreenWriting pcWriting(const ScreenWriting& writing)
{
    // The optional record has to be emplaced before its title and date are set through the arrow.
    PcScreenWriting pc;
    if (writing.sauce) {
        pc.sauce.emplace();
        pc.sauce->title = sauceText(writing.name);
        pc.sauce->date = sauceDate();
    }
    return pc;
}

// The PC writer is a template argument because a table row holds a plain function pointer, which a
// lambda capturing it could not become.
template <Bytes (*write)(const Screen&, const PcScreenWriting&)>
Bytes writePc(const Screen& screen, const ScreenWriting& writing)
{
    return write(screen, pcWriting(writing));
}

// One row a format; each format's reader and writer live in a file of its own.
const ScreenFormat kFormats[] = {
    {"scr", {".scr"}, CellColourModel::Spectrum, kZxColumns, kZxRows, kScrBytes, readScr, writeScr, "SCREEN$"},
    {"tap", {".tap"}, CellColourModel::Spectrum, kZxColumns, kZxRows, kMaxTapBytes, readTap, writeTap,
     "tape with a loader"},
    {"c64prg", {".prg"}, CellColourModel::C64, 40, 25, 0, nullptr,
     [](const Screen& screen, const ScreenWriting&) { return writeC64ScreenProgram(screen); }, "screen program"},
    {"xbin", {".xb", ".xbin"}, CellColourModel::Pc, 0, 0, kMaxPcScreenFileBytes, readXBin, writePc<writeXBin>, "XBin"},
    {"pcbin", {".bin"}, CellColourModel::Pc, 0, 0, kMaxPcScreenFileBytes, readPcBin, writePc<writePcBin>,
     "text buffer (BIN)"},
    {"ansi", {".ans"}, CellColourModel::Pc, 0, 0, kMaxPcScreenFileBytes, readAnsi, writePc<writeAnsi>, "ANSI art"},
};

}  // namespace

// The match is all or nothing: one cell without an equal glyph discards the codes gathered so far.
std::optional<PictureImport> importOntoOwnCharset(const CellGrid& grid, const CharsetBuffer& charset)
{
    std::unordered_map<Cell, std::uint8_t> codeOf;
    for (int i = 0; i < kGlyphCount; ++i) {
        // Codes run from 32 up and wrap round to 0 to 31 at the end. try_emplace keeps the first
        // entry, so if codes 0 and 32 are both blank, blank cells become 32.
        const int code = (32 + i) % kGlyphCount;
        codeOf.try_emplace(cellOfGlyph(&charset[8 * code]), static_cast<std::uint8_t>(code));
    }
    PictureImport im;
    im.charset = charset;
    im.columns = grid.columns;
    im.rows = grid.rows;
    std::vector<bool> used(kGlyphCount, false);
    for (const Cell cell : grid.cells) {
        const auto found = codeOf.find(cell);
        if (found == codeOf.end())
            return std::nullopt;
        im.codes.push_back(found->second);
        used[found->second] = true;
    }
    im.distinctCells = static_cast<int>(distinctCells(grid).cells.size());
    im.glyphs = static_cast<int>(std::count(used.begin(), used.end(), true));
    return im;
}

std::span<const ScreenFormat> screenFormats()
{
    // The table has static storage, so pointers to its rows stay valid for the program's life.
    return kFormats;
}

const ScreenFormat* screenFormatNamed(std::string_view name)
{
    for (const ScreenFormat& f : screenFormats())
        if (f.name == name)
            return &f;
    return nullptr;
}

const ScreenFormat* screenFormatOfPath(std::string_view path)
{
    std::string lower(path);
    // The unsigned char parameter matters, as tolower is undefined for negative values other than
    // EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Unused extension slots are skipped, since every path ends with an empty string. The path
    // must also be longer than the extension: "a.SCR" matches, ".scr" alone does not.
    for (const ScreenFormat& f : screenFormats())
        for (std::string_view extension : f.extensions)
            if (!extension.empty() && lower.size() > extension.size() && lower.ends_with(extension))
                return &f;
    return nullptr;
}

}  // namespace tilvero::convert
