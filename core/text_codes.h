// Each built-in charset's own character codes: which Unicode character the
// glyph of every code shows, and back. Typing on the map and the converter's
// text files both go through these tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tilvero {

// A character that other tables give a code, besides the one its glyph shows.
struct AlsoReadAs {
    char32_t character;
    std::uint8_t code;
};

struct TextCodes {
    std::string_view name;   // the short name of its built-in charset ("c64")
    std::string_view title;  // as the charset's command reads ("C64 CAPS")
    std::uint8_t space;      // the code of a blank cell
    // By code: the character its glyph shows, 0 where it shows none.
    std::array<char32_t, 256> characters;
    // Read on input only, after `characters`: what common tables put on a
    // code whose glyph is drawn a pixel off that character's shape.
    std::span<const AlsoReadAs> alsoRead = {};
};

// The eight machines, in the order of the built-in charsets' commands.
std::span<const TextCodes> textCodeTables();
// The table of a short name, or nullptr.
const TextCodes* textCodesNamed(std::string_view name);
// Its index in textCodeTables(), or -1.
int textCodesIndex(std::string_view name);
// The editor's machine at start: the IBM PC CGA's code page 437.
const TextCodes& defaultTextCodes();

// The code that shows `c`, the lowest where several do, else the code other
// tables give it (`alsoRead`); -1 when the machine has none. A small letter
// its set lacks is written as the capital, as the machine's own keyboard
// would (C64 CAPS, ZX80, Microsha).
int codeForCharacter(const TextCodes& codes, char32_t c);
// The character code `code` shows, 0 for none (or a code outside 0..255).
char32_t characterForCode(const TextCodes& codes, int code);

// The characters as a text editor saves them, composed (Unicode's NFC): "e"
// then U+0301 is "é"; a mark Unicode composes with nothing before it stays
// a character of its own.
std::u32string composedCharacters(std::u32string_view text);

// A character as a message names it: itself in quotes ('Є'), or U+XXXX where
// it shows nothing by itself: a control or format character, a space other
// than U+0020, a combining mark alone, a private or unassigned code point.
std::string quotedCharacter(char32_t c);

// One character decoded from UTF-8 at `pos`, which moves past it; 0 and no
// move for a malformed or overlong sequence, a surrogate or a value past
// U+10FFFF (a NUL byte decodes as 0 too, and moves).
char32_t decodeUtf8(std::string_view text, std::size_t& pos);
void appendUtf8(std::string& out, char32_t c);

}  // namespace tilvero
