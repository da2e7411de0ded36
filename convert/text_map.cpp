/*
 * Turns UTF-8 text into a grid of character codes and back. Reading goes line by line: each line
 * is decoded whole, composed, and only then placed, so columns count finished characters and not
 * bytes. Writing walks the cells in row order and encodes each one. In both directions a character
 * or code without a counterpart stops the conversion unless a replacement is given.
 */
#include "convert/text_map.h"

namespace tilvero::convert {

Bytes textToMap(std::string_view text, const TextCodes& codes, int columns, int rows, bool clip,
                std::optional<int> replacement)
{
    // Every cell starts as a space, so short lines, missing lines and clipped tails need no
    // filling later.
    Bytes cells(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), codes.space);
    int line = 0;
    std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // a byte-order mark is no character
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The next start is fixed before the line is trimmed. With "a\n" it equals the text's size
        // and the loop ends after one row, while "a\n\nb" gives three rows, the second blank.
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view content = text.substr(start, end - start);
        if (!content.empty() && content.back() == '\r')
            content.remove_suffix(1);
        start = next;
        ++line;
        if (line > rows) {
            // Clipping stops the whole loop here, so lines below the map are not decoded and
            // cannot raise an error.
            if (clip)
                break;
            throw ConvertError("line " + std::to_string(line) + ": more lines than the map's " + std::to_string(rows) +
                               " rows (--clip drops them)");
        }
        std::u32string decoded;
        bool malformed = false;
        for (std::size_t pos = 0; pos < content.size();) {
            const std::size_t at = pos;
            const char32_t c = decodeUtf8(content, pos);
            // A position that has not moved means the decoder could not read a character. Stopping
            // here also keeps the loop from running forever.
            if (pos == at) {
                malformed = true;  // named once the characters before it are placed
                break;
            }
            decoded += c;
        }
        const auto at = [&](int column) {
            return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
        };
        int column = 0;  // cells of the line taken so far
        for (const char32_t c : composedCharacters(decoded)) {
            // A tab stands for the spaces to the next multiple of 8 columns.
            const int width = c == U'\t' ? 8 - column % 8 : 1;
            // A tab must fit whole. In a 20-column map a tab at column 18 is 6 wide and would
            // reach 24, so it is an error, or with clip the rest of the row stays as spaces.
            if (column + width > columns) {
                if (clip) {
                    // Marking the line as full tells the check after the loop that any malformed
                    // bytes lie in the part cut off.
                    column = columns;
                    break;
                }
                throw ConvertError("line " + std::to_string(line) + ": longer than the map's " +
                                   std::to_string(columns) + " columns (--clip cuts it)");
            }
            int code = codes.space;
            if (c != U'\t') {
                code = codeForCharacter(codes, c);
                if (code < 0) {
                    if (!replacement)
                        throw ConvertError(at(column + 1) + quotedCharacter(c) + " is not in the " +
                                           std::string(codes.title) + " set (--replace CODE writes another)");
                    code = *replacement;
                }
            }
            for (const int stop = column + width; column < stop; ++column)
                cells[static_cast<std::size_t>(line - 1) * static_cast<std::size_t>(columns) +
                      static_cast<std::size_t>(column)] = static_cast<std::uint8_t>(code);
        }
        // Reported after placing, so an unknown character or an overlong line earlier in the text
        // is named first. With clip, bad bytes after a full row are ignored.
        if (malformed && !(clip && column >= columns))
            throw ConvertError(at(column + 1) + "not UTF-8");
    }
    return cells;
}

// The cells must hold at least columns times rows codes, as the index is not checked against their
// size.
std::string mapToText(ByteSpan cells, const TextCodes& codes, int columns, int rows,
                      std::optional<char32_t> replacement)
{
    std::string text;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const int code = cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) +
                                   static_cast<std::size_t>(x)];
            char32_t c = characterForCode(codes, code);
            // Zero is the lookup's answer for a code that shows no character.
            if (!c) {
                if (!replacement)
                    throw ConvertError("cell (" + std::to_string(x) + "," + std::to_string(y) + ") holds code " +
                                       std::to_string(code) + ", which shows no character in the " +
                                       std::string(codes.title) + " set (--replace CHAR writes another)");
                c = *replacement;
            }
            appendUtf8(text, c);
        }
        text += '\n';
    }
    return text;
}

}  // namespace tilvero::convert
