/*
 * Converts both ways between UTF-8 text and a grid of one-byte cells, with a TextCodes table
 * pairing characters and codes. Going in, the text is cut into lines, decoded character by
 * character and written over a grid already filled with the space code; going out, the cells are
 * read row by row and encoded again. Neither direction keeps state between calls, and a problem
 * that clipping or a replacement does not cover throws, so a partial result is not returned.
 */
#include "convert/text_map.h"

#include <cstdio>

namespace tilvero::convert {
namespace {

std::string codePoint(char32_t c)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    std::string shown = buffer;
    // Blanks and control characters would not show in a message, so they get the number alone: a
    // tab gives U+0009, while A gives U+0041 'A'.
    if (c > ' ' && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
        shown += " '";
        appendUtf8(shown, c);
        shown += "'";
    }
    return shown;
}

}  // namespace

Bytes textToMap(std::string_view text, const TextCodes& codes, int columns, int rows, bool clip,
                std::optional<int> replacement)
{
    Bytes cells(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), codes.space);
    int line = 0;
    std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // a byte-order mark is no character
    // A final line end moves start to the text's size and ends the loop. An empty line in the
    // middle still counts, and its row stays spaces.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view content = text.substr(start, end - start);
        if (!content.empty() && content.back() == '\r')
            content.remove_suffix(1);
        start = next;
        ++line;
        // Checked before the line is decoded, so lines that clipping drops are not tested for
        // UTF-8 or for missing characters.
        if (line > rows) {
            if (clip)
                break;
            throw ConvertError("line " + std::to_string(line) + ": more lines than the map's " + std::to_string(rows) +
                               " rows (--clip drops them)");
        }
        int column = 0;
        // decodeUtf8 moves pos on. A pos that stays put is taken as bytes that are not UTF-8, and
        // throwing then also keeps the loop from running forever.
        for (std::size_t pos = 0; pos < content.size();) {
            const std::size_t at = pos;
            const char32_t c = decodeUtf8(content, pos);
            ++column;
            if (pos == at)
                throw ConvertError("line " + std::to_string(line) + ", column " + std::to_string(column) +
                                   ": not UTF-8");
            if (column > columns) {
                if (clip)
                    break;
                throw ConvertError("line " + std::to_string(line) + ": longer than the map's " +
                                   std::to_string(columns) + " columns (--clip cuts it)");
            }
            int code = codeForCharacter(codes, c);
            if (code < 0) {
                if (!replacement)
                    throw ConvertError("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                                       codePoint(c) + " is not in the " + std::string(codes.title) +
                                       " set (--replace CODE writes another)");
                code = *replacement;
            }
            cells[static_cast<std::size_t>(line - 1) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(column - 1)] = static_cast<std::uint8_t>(code);
        }
    }
    return cells;
}

// Reads columns times rows cells, so the span must hold at least that many.
std::string mapToText(ByteSpan cells, const TextCodes& codes, int columns, int rows,
                      std::optional<char32_t> replacement)
{
    std::string text;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const int code = cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) +
                                   static_cast<std::size_t>(x)];
            char32_t c = characterForCode(codes, code);
            // Zero stands for "no character", so it is never written to the text unless it is
            // itself the replacement.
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
