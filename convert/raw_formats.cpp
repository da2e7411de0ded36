// Raw fonts, PRG files, maps and the C and assembler sources.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "convert/formats.h"
#include "convert/text_writer.h"

namespace tilvero::convert {

// Eight bytes make a glyph, so `at` 32 starts the copy at byte 256. An index out of range is
// clamped to the first or last glyph instead of refused, which also keeps the offset inside the
// buffer. Bytes that would run past the last glyph are dropped without an error, and a short file
// replaces just the glyphs it reaches.
Font readRawFont(ByteSpan bytes, int at)
{
    if (bytes.empty())
        throw ConvertError("empty file");
    Font font;
    const std::size_t offset = 8 * static_cast<std::size_t>(std::clamp(at, 0, kGlyphCount - 1));
    const std::size_t count = std::min(bytes.size(), font.glyphs.size() - offset);
    std::memcpy(font.glyphs.data() + offset, bytes.data(), count);
    return font;
}

// The two address bytes are skipped without being looked at, and the rest is read as a raw font.
// The length is tested here first, so that a file of two bytes gets a message about its load
// address instead of the plain "empty file" of readRawFont.
Font readPrgFont(ByteSpan bytes, int at)
{
    if (bytes.size() < 3)
        throw ConvertError(bytes.size() < 2 ? "too short for a PRG file: no load address" : "PRG file holds no bytes after its load address");
    return readRawFont(bytes.subspan(2), at);
}

// Returns a view into `glyphs`, not a copy, so the buffer must outlive the result. The range must
// lie inside the buffer and not be negative: the casts would turn a negative count into a huge
// one.
ByteSpan glyphBytes(const CharsetBuffer& glyphs, GlyphRange range)
{
    return ByteSpan(glyphs).subspan(8 * static_cast<std::size_t>(range.first), 8 * static_cast<std::size_t>(range.count));
}

// The address goes first, low byte before high: 0x3800 is written as 00 38. readPrgFont skips the
// same two bytes.
Bytes writePrg(ByteSpan payload, std::uint16_t loadAddress)
{
    Bytes out;
    out.reserve(payload.size() + 2);
    out.push_back(static_cast<std::uint8_t>(loadAddress & 0xFF));
    out.push_back(static_cast<std::uint8_t>(loadAddress >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The size must match exactly, since a raw map has no header to tell its width: 40x25 takes 1000
// bytes, and 999 or 1001 are refused rather than padded or cut.
Bytes readMap(ByteSpan bytes, int columns, int rows)
{
    // Widened before the multiplication, so that the product is not computed in int.
    const std::size_t cells = static_cast<std::size_t>(columns) * rows;
    if (bytes.size() != cells) {
        const std::string size = bytes.size() > kMaxMapFileBytes ? "more than " + std::to_string(kMaxMapFileBytes) + " bytes"
                                 : bytes.size() == 1             ? "1 byte"
                                                                 : std::to_string(bytes.size()) + " bytes";
        throw ConvertError(size + ", not the " + std::to_string(cells) + " cells of a " + std::to_string(columns) + "x" +
                           std::to_string(rows) + " map (--size WxH)");
    }
    return Bytes(bytes.begin(), bytes.end());
}

namespace {

// Compares ASCII ranges directly, so the answer does not depend on the locale and each byte of a
// UTF-8 character beyond ASCII fails.
bool identifierCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool isCIdentifier(std::string_view name)
{
    return !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
           std::all_of(name.begin(), name.end(), identifierCharacter);
}

// Replaces byte by byte, so a two-byte UTF-8 character becomes two underscores. The underscore in
// front covers the two cases left after that, a leading digit and an empty text: "8x8" becomes
// "_8x8" and "" becomes "_". Keywords are not looked at here; nameFor handles them.
std::string identifierFrom(std::string_view text)
{
    std::string name;
    for (char c : text)
        name += identifierCharacter(c) ? c : '_';
    if (!isCIdentifier(name))
        name.insert(name.begin(), '_');
    return name;
}

namespace {

// Words that look like identifiers but are not names in the target: C and
// C++ keywords (a header is included from either), and per assembler its
// registers, conditions, mnemonics and directives, as the tools refuse them.
constexpr std::string_view kCKeywords[] = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char8_t", "char16_t", "char32_t", "class", "co_await", "co_return", "co_yield", "compl", "concept",
    "const", "const_cast", "consteval", "constexpr", "constinit", "continue", "decltype", "default", "delete", "do",
    "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend",
    "goto", "if", "inline", "int", "long", "main", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
    "requires", "restrict", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast",
    "struct", "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
    "typeof", "typeof_unqual", "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while",
    "xor", "xor_eq", "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex", "_Decimal128",
    "_Decimal32", "_Decimal64", "_Generic", "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local",
};
// The 6502's and 65C02's mnemonics: ca65 and ACME read them as instructions.
constexpr std::string_view k6502Mnemonics[] = {
    "adc", "and", "asl", "bbr", "bbs", "bcc", "bcs", "beq", "bit", "bmi", "bne", "bpl", "bra", "brk", "bvc", "bvs",
    "clc", "cld", "cli", "clv", "cmp", "cpx", "cpy", "dec", "dex", "dey", "eor", "inc", "inx", "iny", "jmp", "jsr",
    "lda", "ldx", "ldy", "lsr", "nop", "ora", "pha", "php", "phx", "phy", "pla", "plp", "plx", "ply", "rmb", "rol",
    "ror", "rti", "rts", "sbc", "sec", "sed", "sei", "smb", "sta", "stp", "stx", "sty", "stz", "tax", "tay", "trb",
    "tsb", "tsx", "txa", "txs", "tya", "wai",
};
// Checked for ca65 alone: a label "a" is refused there but accepted for ACME.
constexpr std::string_view kCa65Registers[] = {"a", "x", "y", "z", "s"};
constexpr std::string_view kZ80Words[] = {
    // registers and conditions
    "a", "b", "c", "d", "e", "h", "l", "i", "r", "af", "bc", "de", "hl", "ix", "iy", "sp", "pc", "ixh", "ixl", "iyh",
    "iyl", "hx", "lx", "hy", "ly", "xh", "xl", "yh", "yl", "nz", "z", "nc", "po", "pe", "p", "m",
    // mnemonics
    "adc", "add", "and", "bit", "call", "ccf", "cp", "cpd", "cpdr", "cpi", "cpir", "cpl", "daa", "dec", "di", "djnz",
    "ei", "ex", "exx", "halt", "im", "in", "inc", "ind", "indr", "ini", "inir", "jp", "jr", "ld", "ldd", "lddr", "ldi",
    "ldir", "neg", "nop", "or", "otdr", "otir", "out", "outd", "outi", "pop", "push", "res", "ret", "reti", "retn",
    "rl", "rla", "rlc", "rlca", "rld", "rr", "rra", "rrc", "rrca", "rrd", "rst", "sbc", "scf", "set", "sla", "sll",
    "sra", "srl", "sub", "xor",
    // directives of pasmo and z80asm
    "db", "defb", "defl", "defm", "defs", "defw", "dm", "ds", "dw", "else", "end", "endif", "endm", "endp", "equ",
    "exitm", "if", "ifdef", "ifndef", "incbin", "include", "irp", "irpc", "local", "macro", "org", "proc", "public",
    "rept", "seek",
};

// The words in the tables are lower case, so with foldCase the name is lowered before the search
// and "LDA" matches "lda". A new table entry in upper case would never match a folded name.
template <std::size_t N>
bool listed(const std::string_view (&words)[N], std::string_view name, bool foldCase)
{
    std::string folded(name);
    if (foldCase)
        for (char& c : folded)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return std::find(std::begin(words), std::end(words), std::string_view(folded)) != std::end(words);
}

}  // namespace

// No dialect means C, where case counts: "Int" is a valid name though "int" is not. The assembler
// lists are searched without regard to case.
bool isNameFor(std::string_view name, std::optional<AsmDialect> dialect)
{
    if (!isCIdentifier(name))
        return false;
    if (!dialect)
        return !listed(kCKeywords, name, false);
    switch (*dialect) {
    case AsmDialect::Ca65:
        return !listed(kCa65Registers, name, true) && !listed(k6502Mnemonics, name, true);
    case AsmDialect::Acme:
        return !listed(k6502Mnemonics, name, true);
    case AsmDialect::Z80:
        return !listed(kZ80Words, name, true);
    }
    return true;
}

// The loop ends because no listed word ends in an underscore, and adding one keeps a valid
// identifier valid.
std::string nameFor(std::string_view text, std::optional<AsmDialect> dialect)
{
    std::string name = identifierFrom(text);
    // "char" becomes "char_", "a" "a_": still the file's name to a reader.
    while (!isNameFor(name, dialect))
        name += '_';
    return name;
}

namespace {

// Filled by position in writeCSource and writeAsmSource, so the order of the fields matters.
// hexPrefix and separator together may take at most 6 bytes, which with the two digits fills the
// 8-byte token of writeLines.
struct LineSyntax {
    const char* open;        // before the bytes of a line
    const char* hexPrefix;   // before each byte's two digits
    const char* separator;   // between bytes
    const char* afterBytes;  // after the last byte
    const char* commentOpen;
    const char* commentClose;
    const char* codePrefix;  // before the hexadecimal code in the comment
};

// One line per glyph or map row: "<open>$3C,$66 ; 65 $41". The text of each
// byte value is made once and copied in 8-byte words: a build runs this
// thousands of times.
std::string writeLines(ByteSpan bytes, const SourceLayout& layout, const LineSyntax& syntax)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::string_view prefix(syntax.hexPrefix), separator(syntax.separator);
    // "0x3C, ": the byte and the separator after it; the last one on a line drops the separator.
    const std::size_t tokenLength = prefix.size() + 2 + separator.size();
    // A longer token would overrun its slot in the table below; the syntaxes in use need 6 bytes
    // for C and 4 for the assemblers.
    if (tokenLength > 8)
        return {};
    char tokens[256][8] = {};
    for (int v = 0; v < 256; ++v) {
        std::memcpy(tokens[v], prefix.data(), prefix.size());
        tokens[v][prefix.size()] = digits[v >> 4];
        tokens[v][prefix.size() + 1] = digits[v & 15];
        std::memcpy(tokens[v] + prefix.size() + 2, separator.data(), separator.size());
    }
    // At least 1, or the division below would be by zero and the loop would never advance.
    const std::size_t lineBytes = static_cast<std::size_t>(std::max(layout.lineBytes, 1));
    TextWriter out(bytes.size() * tokenLength + (bytes.size() / lineBytes + 1) * 64 + 8);
    for (std::size_t at = 0, line = 0; at < bytes.size(); at += lineBytes, ++line) {
        out.put(syntax.open);
        const std::size_t end = std::min(at + lineBytes, bytes.size());
        // Each copy writes 8 bytes though the token may be shorter, and the next copy overwrites
        // the surplus. The last one has no successor, hence 8 bytes of slack: eight C tokens take
        // 48 bytes, but the last copy starts at 42 and ends at 50.
        char* p = out.space((end - at) * tokenLength + 8);
        for (std::size_t i = at; i < end; ++i, p += tokenLength)
            std::memcpy(p, tokens[bytes[i]], 8);
        // Counts just the text that is kept, leaving out the surplus and the last separator: 46 of
        // the 48 bytes in C, after which afterBytes puts a bare comma.
        out.advance((end - at) * tokenLength - separator.size());
        out.put(syntax.afterBytes);
        out.put(syntax.commentOpen);
        if (layout.rowComments) {
            out.put("row ");
            out.putDecimal(static_cast<int>(line));
        } else {
            // The code follows the line number, so it names the right glyph as long as a line
            // holds one glyph's bytes. With firstCode 65 the first C line ends in "65 0x41".
            const int code = layout.firstCode + static_cast<int>(line);
            out.putDecimal(code);
            out.put(' ');
            out.put(syntax.codePrefix);
            out.putHex2(code);
        }
        out.put(syntax.commentClose);
        out.put('\n');
    }
    return out.take();
}

}  // namespace

std::string writeCSource(ByteSpan bytes, const SourceLayout& layout)
{
    std::string out = "/* " + layout.description + " */\n";
    out += "static const unsigned char " + layout.name + "[] = {\n";
    out += writeLines(bytes, layout, {"    ", "0x", ", ", ",", " /* ", " */", "0x"});
    out += "};\n";
    return out;
}

// The dialects differ in the label, which ACME takes without a colon, and in the byte directive.
// The label stands in the first column and the data lines are indented.
std::string writeAsmSource(ByteSpan bytes, const SourceLayout& layout, AsmDialect dialect)
{
    std::string out = "; " + layout.description + "\n";
    switch (dialect) {
    case AsmDialect::Ca65:
        out += layout.name + ":\n";
        out += writeLines(bytes, layout, {"        .byte ", "$", ",", "", " ; ", "", "$"});
        break;
    case AsmDialect::Acme:
        out += layout.name + "\n";
        out += writeLines(bytes, layout, {"        !byte ", "$", ",", "", " ; ", "", "$"});
        break;
    case AsmDialect::Z80:
        out += layout.name + ":\n";
        out += writeLines(bytes, layout, {"        defb ", "$", ",", "", " ; ", "", "$"});
        break;
    }
    return out;
}

}  // namespace tilvero::convert
