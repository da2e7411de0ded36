// X11 bitmap fonts in the Glyph Bitmap Distribution Format.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "convert/formats.h"
#include "convert/text_writer.h"

namespace tilvero::convert {

namespace {

// Walks the text line by line: next() moves at_ and line_ forward, read() handles the lines
// between glyphs, and readGlyph and readBitmap consume a glyph through its ENDCHAR. The text is
// only viewed, so the caller's bytes must outlive the reader.
class BdfReader {
public:
    explicit BdfReader(ByteSpan bytes)
        : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size())
    {
    }

    Font read()
    {
        if (text_.size() > kMaxBdfBytes)
            throw ConvertError("larger than the " + std::to_string(kMaxBdfBytes / (1024 * 1024)) +
                               " MiB a BDF font may have here");
        std::vector<std::string_view> w = next();
        if (w.empty() || w[0] != "STARTFONT")
            throw ConvertError("not a BDF font");
        Font font;
        // A glyph is placed relative to the font's box, so the box has to come first.
        bool haveBox = false;
        int glyphs = 0;
        while (true) {
            w = next();
            if (w.empty()) {
                // No words can mean a blank line or the end; only the position tells them apart.
                if (atEnd())
                    throw ConvertError("truncated BDF font: no ENDFONT");
                continue;
            }
            if (w[0] == "ENDFONT")
                break;
            if (w[0] == "FONTBOUNDINGBOX") {
                box_ = {integer(w, 1), integer(w, 2), integer(w, 3), integer(w, 4)};
                if (box_.width != 8 || box_.height != 8)
                    throw ConvertError("glyphs are " + std::to_string(box_.width) + "x" + std::to_string(box_.height) +
                                       ", only 8x8 can be converted");
                haveBox = true;
            } else if (w[0] == "CHARS") {
                // The announced count is only checked against the limit. The STARTCHAR lines are
                // counted below, so a file that announces too few glyphs is still held to it.
                const int count = integer(w, 1);
                if (count < 0 || count > kMaxBdfGlyphs)
                    throw ConvertError(std::to_string(count) + " glyphs, more than the " +
                                       std::to_string(kMaxBdfGlyphs) + " a BDF font may have here");
            } else if (w[0] == "STARTCHAR") {
                if (!haveBox)
                    throw ConvertError(lineText() + "glyph before FONTBOUNDINGBOX");
                if (++glyphs > kMaxBdfGlyphs)
                    throw ConvertError("more than " + std::to_string(kMaxBdfGlyphs) + " glyphs");
                readGlyph(font);
            }
        }
        return font;
    }

private:
    struct Box {
        int width = 0, height = 0, x = 0, y = 0;
    };

    bool atEnd() const { return at_ >= text_.size(); }

    // The words of the next line; empty at the end or on a blank line.
    std::vector<std::string_view> next()
    {
        if (atEnd())
            return {};
        const std::size_t eol = std::min(text_.find('\n', at_), text_.size());
        const std::string_view line = text_.substr(at_, eol - at_);
        // Without a last newline eol is the text's size and at_ ends one past it, which atEnd()
        // still takes as the end.
        at_ = eol + 1;
        ++line_;
        if (line.size() > kMaxBdfLine)
            throw ConvertError(lineText() + "longer than " + std::to_string(kMaxBdfLine) + " characters");
        return splitWords(line);
    }

    std::string lineText() const { return "line " + std::to_string(line_) + ": "; }

    // Reads word `index` of a line; the whole word must be a decimal number, so '8x' is refused. w
    // must not be empty, since w[0] names the keyword in the message.
    int integer(const std::vector<std::string_view>& w, std::size_t index) const
    {
        int v = 0;
        if (index >= w.size())
            throw ConvertError(lineText() + std::string(w[0]) + " lacks a value");
        const std::string_view t = w[index];
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec != std::errc() || end != t.data() + t.size())
            throw ConvertError(lineText() + "'" + std::string(t) + "' is not a number");
        return v;
    }

    // The next line that is not blank inside a glyph, which must end in ENDCHAR.
    std::vector<std::string_view> nextInGlyph()
    {
        while (true) {
            std::vector<std::string_view> w = next();
            if (!w.empty())
                return w;
            if (atEnd())
                throw ConvertError("truncated BDF font: a glyph has no ENDCHAR");
        }
    }

    void readGlyph(Font& font)
    {
        // Stays -1 without an ENCODING line; such a glyph is still checked but not stored.
        int encoding = -1;
        // A glyph without a BBX line takes the font's box.
        Box bbx = box_;
        while (true) {
            const std::vector<std::string_view> w = nextInGlyph();
            if (w[0] == "ENCODING") {
                encoding = integer(w, 1);
            } else if (w[0] == "BBX") {
                bbx = {integer(w, 1), integer(w, 2), integer(w, 3), integer(w, 4)};
            } else if (w[0] == "BITMAP") {
                // readBitmap reads on through ENDCHAR, so the glyph is finished here.
                readBitmap(font, encoding, bbx);
                return;
            } else if (w[0] == "ENDCHAR") {
                return;
            }
        }
    }

    void readBitmap(Font& font, int encoding, const Box& bbx)
    {
        // Where the glyph's box lies within the font's 8 x 8 cell.
        const int left = bbx.x - box_.x;
        // BDF measures y upwards from the baseline, so the top row is the distance between the two
        // upper edges. With the font box 8 8 0 -1 the cell's upper edge is at 7; a 5 x 5 glyph at
        // y = 0 reaches 5 and starts in row 2.
        const int top = (box_.y + box_.height) - (bbx.y + bbx.height);
        const bool inCell = bbx.width >= 0 && bbx.height >= 0 && left >= 0 && top >= 0 && left + bbx.width <= 8 &&
                            top + bbx.height <= 8;
        if (!inCell)
            throw ConvertError(lineText() + "glyph " + std::to_string(encoding) + " lies outside the 8x8 cell");
        // Glyphs with other codes are read and checked all the same, then dropped.
        const bool kept = encoding >= 0 && encoding < kGlyphCount;
        std::uint8_t rows[8] = {};
        for (int r = 0;; ++r) {
            const std::vector<std::string_view> w = nextInGlyph();
            if (w[0] == "ENDCHAR") {
                if (r != bbx.height)
                    throw ConvertError(lineText() + "glyph " + std::to_string(encoding) + " has " + std::to_string(r) +
                                       " bitmap rows, its BBX " + std::to_string(bbx.height));
                break;
            }
            // Checked before the row is stored: with top + height at most 8, r < height keeps
            // rows[top + r] inside the array.
            if (r >= bbx.height)
                throw ConvertError(lineText() + "glyph " + std::to_string(encoding) + " has more bitmap rows than its BBX");
            // Each row is whole bytes of hex digits; the bits past the BBX
            // width are padding, whatever they hold.
            const std::string_view hex = w[0];
            if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
                throw ConvertError(lineText() + "'" + std::string(hex) + "' is not a bitmap row");
            if (hex.size() % 2 != 0)
                throw ConvertError(lineText() + "bitmap row '" + std::string(hex) + "' has an odd number of digits");
            unsigned value = 0;
            // The word is not empty and has an even length, so two digits are there. The box is at
            // most 8 wide, so the first byte holds every pixel.
            std::from_chars(hex.data(), hex.data() + 2, value, 16);
            // Keeps the box's leftmost bits: for width 5, 0xFF00 >> 5 is 0x7F8 and the mask 0xF8.
            value &= (0xFF00u >> bbx.width) & 0xFF;
            // left + width is at most 8, so the shift loses no pixel.
            rows[top + r] = static_cast<std::uint8_t>(value >> left);
        }
        // Copied only after ENDCHAR confirmed the row count; a code that comes twice keeps the
        // later glyph.
        if (kept)
            std::copy(rows, rows + 8, font.glyphs.begin() + 8 * encoding);
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 0;
    Box box_;
};

}  // namespace

Font readBdf(ByteSpan bytes) { return BdfReader(bytes).read(); }

std::string writeBdf(const CharsetBuffer& glyphs, std::string_view family)
{
    // Labelled ISO8859-1, an 8-bit registry in which code and glyph index are
    // one: FontForge keeps every ENCODING then, where FontSpecific makes it
    // write -1 for all. XLFD fields may not hold '-', '?', '*', ',' or '"'.
    std::string name;
    // A byte outside printable ASCII becomes '_' as well, so a two-byte UTF-8 letter gives two.
    for (char c : family)
        name += (c == '-' || c == '?' || c == '*' || c == ',' || c == '"' || c < ' ' || c > '~') ? '_' : c;
    if (name.empty())
        name = "charset";

    std::string out;
    out.reserve(40000);
    out += "STARTFONT 2.1\n";
    out += "FONT -tilvero-" + name + "-Medium-R-Normal--8-80-72-72-C-80-ISO8859-1\n";
    out += "SIZE 8 72 72\n";
    // The box spans y -1 to 7, in step with FONT_ASCENT 7 and FONT_DESCENT 1 below.
    out += "FONTBOUNDINGBOX 8 8 0 -1\n";
    // Must match the number of properties listed up to ENDPROPERTIES.
    out += "STARTPROPERTIES 16\n";
    out += "FOUNDRY \"tilvero\"\n";
    out += "FAMILY_NAME \"" + name + "\"\n";
    out += "WEIGHT_NAME \"Medium\"\n"
           "SLANT \"R\"\n"
           "SETWIDTH_NAME \"Normal\"\n"
           "ADD_STYLE_NAME \"\"\n"
           "PIXEL_SIZE 8\n"
           "POINT_SIZE 80\n"
           "RESOLUTION_X 72\n"
           "RESOLUTION_Y 72\n"
           "SPACING \"C\"\n"
           "AVERAGE_WIDTH 80\n"
           "CHARSET_REGISTRY \"ISO8859\"\n"
           "CHARSET_ENCODING \"1\"\n"
           "FONT_ASCENT 7\n"
           "FONT_DESCENT 1\n"
           "ENDPROPERTIES\n"
           "CHARS 256\n";
    // A glyph takes at most 105 characters (three-digit codes), so 110 each leaves room for
    // ENDFONT too.
    TextWriter glyphText(kGlyphCount * 110);
    for (int n = 0; n < kGlyphCount; ++n) {
        glyphText.put("STARTCHAR C");
        glyphText.putDecimal(n);
        glyphText.put("\nENCODING ");
        glyphText.putDecimal(n);
        glyphText.put("\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\n");
        for (int r = 0; r < 8; ++r) {
            glyphText.putHex2(glyphs[8 * n + r]);
            glyphText.put('\n');
        }
        glyphText.put("ENDCHAR\n");
    }
    glyphText.put("ENDFONT\n");
    out += glyphText.take();
    return out;
}

}  // namespace tilvero::convert
