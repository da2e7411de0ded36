// The PC's text screens in the files of its ANSI-art tools, as functions over
// bytes: XBin (a header, the palette, the 8x8 font and the character and
// attribute pairs, raw or compressed), BIN (the text buffer's pairs, 160
// bytes an 80-column row) and ANSI (code page 437 text with SGR colour
// escapes), each with a SAUCE record where the file has or wants one. A
// cell's colour is the text mode's attribute byte: foreground bits 0..3,
// background 4..6, blink 7.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/formats.h"
#include "convert/screen_formats.h"
#include "core/screen.h"

namespace tilvero::convert {

// Far more than any screen of 80 x 50 cells takes in any of the three, so
// that an oversized file is refused for what it holds, not for its length.
inline constexpr std::size_t kMaxPcScreenFileBytes = 1024 * 1024;
// The longest escape sequence an ANSI file may hold, ESC to its final byte.
inline constexpr std::size_t kMaxAnsiEscapeBytes = 64;

// ---- SAUCE ----------------------------------------------------------------------

// The 128-byte trailer "SAUCE00" that ANSI-art tools append behind an end
// of file mark (0x1A), with its optional comment block before it. Texts as
// the file holds them: code page 437, padded with spaces.
struct SauceRecord {
    std::string title, author, group;  // 35, 20 and 20 bytes
    std::string date;                  // CCYYMMDD
    std::uint8_t dataType = 0, fileType = 0;
    std::array<std::uint16_t, 4> info{};
    std::uint8_t flags = 0;
    std::string font;  // TInfoS, up to 22 bytes
};

inline constexpr std::size_t kSauceBytes = 128;
inline constexpr std::uint8_t kEndOfFileMark = 0x1A;

struct SauceSplit {
    ByteSpan data;  // the file before its record, comments and end-of-file mark
    std::optional<SauceRecord> sauce;
};
SauceSplit splitSauce(ByteSpan file);
// The end-of-file mark, then the record for `dataSize` bytes of data before it.
Bytes sauceTrailer(const SauceRecord& record, std::size_t dataSize);
// The columns the record gives its file (a character file's TInfo1, a
// binary text's file type times two, an XBin's TInfo1); 0 where none.
int sauceColumns(const SauceRecord& record);
// Text as a SAUCE field holds it: code page 437, '?' for a character it lacks.
std::string sauceText(std::string_view utf8);
// The date of a record written now: SOURCE_DATE_EPOCH's where it is set
// (a build that wants the same bytes every time), else today's, in UTC.
std::string sauceDate();

// ---- The three formats -----------------------------------------------------------

struct PcScreenWriting {
    bool palette = true;  // XBin: the CGA's 16 colours written into the file
    // A SAUCE record behind the file; the writer sets its data and file
    // type, sizes and flags.
    std::optional<SauceRecord> sauce;
};

// XBin of any size up to 80 x 50 cells, with the 8x8 font of 256 glyphs or
// none (the CGA's charset then, hasCharset false). The palette and the
// non-blink setting are the display's, not the cells': they are passed over
// and every cell keeps its attribute byte.
ScreenRead readXBin(ByteSpan bytes);
// Uncompressed, with the font and, where asked, the palette.
Bytes writeXBin(const Screen& screen, const PcScreenWriting& writing);

// 80 columns (or the SAUCE record's), a whole number of rows.
ScreenRead readPcBin(ByteSpan bytes);
// 80 columns a row, as the text buffer holds them: a narrower screen's rows
// are filled up with blank cells (a space, white on black).
Bytes writePcBin(const Screen& screen, const PcScreenWriting& writing);

// 80 columns (or the SAUCE record's), as many rows as it writes characters
// on. Cells it does not write are blank.
ScreenRead readAnsi(ByteSpan bytes);
// Each row's cells with the escapes that change the colour; an 80-column
// row runs on into the next, a narrower one saves the cursor at its start
// and ends in restoring it and CR LF. A code an ANSI file takes as a
// control (tab, LF, CR, end of file, ESC) is refused naming its cell.
Bytes writeAnsi(const Screen& screen, const PcScreenWriting& writing);

}  // namespace tilvero::convert
