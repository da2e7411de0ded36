// A character map as UTF-8 text in a machine's own codes: one line a map row.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "convert/formats.h"
#include "core/text_codes.h"

namespace tilvero::convert {

// The text's largest size: 50 lines of 80 four-byte characters, with room
// for line ends and spaces.
inline constexpr std::size_t kMaxTextBytes = 64 * 1024;

// Cells row by row, each line padded with the space code, as a text editor
// shows it: composed (NFC) before it is looked up, a tab the spaces to the
// next multiple of 8 columns. ConvertError names the line (longer than the
// map, or more lines than rows, unless `clip`) and the column of a character
// the machine lacks (unless `replacement`) or of bytes that are not UTF-8. A
// final line end adds no row; "\r\n" ends a line too.
Bytes textToMap(std::string_view text, const TextCodes& codes, int columns, int rows, bool clip,
                std::optional<int> replacement);

// One line a row, each ended by '\n', trailing spaces kept. ConvertError names
// the cell of a code that shows no character, unless `replacement`.
std::string mapToText(ByteSpan cells, const TextCodes& codes, int columns, int rows,
                      std::optional<char32_t> replacement);

}  // namespace tilvero::convert
