// The machines' own files of a text screen, a charset with a code and a
// colour a cell (core/screen.h): one row a format, with the colour model it
// belongs to and its reader and writer as functions over bytes. Both
// programs read screens through this table; the converter also writes them.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convert/formats.h"
#include "core/picture_import.h"
#include "core/screen.h"

namespace tilvero::convert {

// What a screen file gives. Some hold codes and colours and a charset of
// their own (XBin), some codes and colours alone, to be drawn with a
// charset the user names or the machine's built-in one (ANSI, BIN); a
// bitmap screen (the Spectrum's SCREEN$, the screen on a tape) gives its
// cells as pictures with their colours, which the picture import turns into
// glyphs and codes exactly, fitted or matched.
struct ScreenRead {
    Screen screen;  // columns, rows, colours and model always; codes unless `cells`
    bool hasCharset = false;
    std::optional<CellGrid> cells;  // a bitmap screen's cells, row by row, set pixels in the ink
};

struct ScreenWriting {
    std::string name;  // what a tape or a program calls its blocks (from the output's name)
    bool sauce = false;  // add a SAUCE record where the format takes one
};

struct ScreenFormat {
    std::string_view name;  // as --from and --to take it
    std::array<std::string_view, 3> extensions;  // lower case, with the dot; empty where fewer
    CellColourModel model;
    int columns = 0, rows = 0;  // the size the format fixes; 0: any
    std::size_t maxInputBytes = 0;
    ScreenRead (*read)(ByteSpan bytes) = nullptr;  // throws ConvertError; nullptr: write only
    Bytes (*write)(const Screen& screen, const ScreenWriting& writing) = nullptr;  // nullptr: read only
    std::string_view what = "screen";  // for --help, after the machine: "SCREEN$"
};

// Where a bitmap screen brings its own charset (a tape's), the codes of its
// cells in it: of several codes of one glyph, the first from the space (32
// on every machine with cell colours) on. Nothing unless the charset draws
// every cell.
std::optional<PictureImport> importOntoOwnCharset(const CellGrid& grid, const CharsetBuffer& charset);

std::span<const ScreenFormat> screenFormats();
const ScreenFormat* screenFormatNamed(std::string_view name);
// By the name's extension, in any case. The converter decides itself where
// an extension also names a charset format (.bin, .prg).
const ScreenFormat* screenFormatOfPath(std::string_view path);

}  // namespace tilvero::convert
