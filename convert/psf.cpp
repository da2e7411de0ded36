// Linux console fonts: PSF1 and PSF2, plain or gzip-compressed.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/formats.h"
#include "convert/text_writer.h"
#include "convert/zlib_arena.h"

namespace tilvero::convert {

namespace {

constexpr std::uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr std::uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
// Bits of the PSF1 mode byte. The reader tests only the 512 bit, to get the glyph count; the table
// bit is set by writePsf and not looked at on reading.
constexpr int kPsf1Mode512 = 0x01;
constexpr int kPsf1ModeHasTable = 0x02;
constexpr std::uint32_t kPsf2HasTable = 0x01;
// The four magic bytes and seven 32-bit fields: 4 + 7 * 4 = 32. A header may declare itself
// longer, and its glyphs then start later.
constexpr std::size_t kPsf2HeaderBytes = 32;

// Each byte is widened before its shift, so that a top byte of 0x80 or more does not shift into
// the sign of an int. The caller has to make sure that four bytes are there.
std::uint32_t le32(ByteSpan b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

void putLe32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::string codePointText(char32_t cp)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
    return text;
}

std::string sizeText(std::uint64_t width, std::uint64_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// The checks every PSF shares, once the header is known.
Font glyphsFrom(ByteSpan bytes, std::uint64_t dataAt, std::uint64_t count, std::uint64_t width,
                std::uint64_t height, std::uint64_t charSize, bool complete)
{
    // The order of the checks decides which message the user gets: an 8x16 font of 512 glyphs is
    // refused for its glyph size, not its count, and a file over the size limit is called too
    // large only when the header shows nothing more telling. The sums further down rely on it too,
    // as count is at most 256 and charSize exactly 8 by then.
    if (width != 8 || height != 8)
        throw ConvertError("glyphs are " + sizeText(width, height) + ", only 8x8 can be converted");
    if (charSize != 8)
        throw ConvertError("PSF header gives " + std::to_string(charSize) + " bytes to an 8x8 glyph");
    if (count > kGlyphCount)
        throw ConvertError(std::to_string(count) + " glyphs, only 256 can be converted");
    if (!complete)
        throw ConvertError("larger than an 8x8 PSF font can be (" + std::to_string(kMaxPsfBytes / 1024) + " KiB)");
    // Summed in 64 bits, so a PSF2 header size near 4 GiB does not wrap to a small number and
    // pass.
    if (dataAt + count * charSize > bytes.size())
        throw ConvertError("truncated PSF font: " + std::to_string(count) + " glyphs need " +
                           std::to_string(dataAt + count * charSize) + " bytes, the file has " +
                           std::to_string(bytes.size()));
    Font font;
    std::memcpy(font.glyphs.data(), bytes.data() + dataAt, count * charSize);
    // A Unicode table after the glyphs maps code points to them: a charset has no use for it.
    return font;
}

Font readPlainPsf(ByteSpan bytes, bool complete)
{
    if (bytes.size() >= 2 && bytes[0] == kPsf1Magic[0] && bytes[1] == kPsf1Magic[1]) {
        if (bytes.size() < 4)
            throw ConvertError("truncated PSF1 header");
        const int mode = bytes[2];
        // The last header byte is both the height and the bytes per glyph, since a PSF1 glyph is 8
        // wide. A 16 there is refused as 8x16, and the 512 bit as too many glyphs.
        return glyphsFrom(bytes, 4, (mode & kPsf1Mode512) ? 512 : 256, 8, bytes[3], bytes[3], complete);
    }
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), kPsf2Magic, 4) == 0) {
        if (bytes.size() < kPsf2HeaderBytes)
            throw ConvertError("truncated PSF2 header");
        const std::uint32_t headerSize = le32(bytes, 8);
        if (headerSize < kPsf2HeaderBytes)
            throw ConvertError("PSF2 header size " + std::to_string(headerSize) + " is below 32");
        // In the file the fields run count, bytes per glyph, height, width, which is not the order
        // of the parameters. The glyphs start at headerSize, not at 32, so a longer header is
        // skipped whole.
        return glyphsFrom(bytes, headerSize, le32(bytes, 16), le32(bytes, 28), le32(bytes, 24), le32(bytes, 20),
                          complete);
    }
    throw ConvertError("not a PSF font");
}

}  // namespace

// Inflates into a buffer of fixed size, so a small file that unpacks to a huge one costs at most
// limit + 1 bytes of output. More than limit bytes is no error here: overflow is set and the first
// limit bytes are returned for the caller to judge. Truncated or corrupt data throws ConvertError.
Bytes gunzipBytes(ByteSpan bytes, std::size_t limit, bool& overflow)
{
    overflow = false;
    z_stream z{};
    // 15 is the largest window, which also takes data packed with a smaller one; + 16 accepts a
    // gzip wrapper and not a zlib one.
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        throw ConvertError("cannot start inflating");
    // The extra byte tells a result of exactly limit bytes from a longer one.
    Bytes out(limit + 1);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int status = Z_OK;
    // Concatenated gzip members inflate one after the other, as gzip does;
    // whatever else follows a member (the zeros of a padded block, junk) is
    // passed over, as gzip passes it over with at most a warning.
    while (true) {
        status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_STREAM_END && z.avail_in > 0 && z.avail_out > 0 &&
            isGzip(ByteSpan(z.next_in, z.avail_in))) {
            // Clears the state of the finished member but leaves the input and output positions,
            // so the next member's bytes follow on in out.
            inflateReset(&z);
            continue;
        }
        if (status != Z_OK)
            break;
        if (z.avail_out == 0 || z.avail_in == 0)
            break;
    }
    const std::size_t produced = out.size() - z.avail_out;
    inflateEnd(&z);
    // Tested before the status: a stream stopped by the full buffer has not reached its end
    // either, and would be reported as truncated.
    if (produced > limit) {
        overflow = true;
        out.resize(limit);
        return out;
    }
    if (status != Z_STREAM_END)
        throw ConvertError(status == Z_OK || status == Z_BUF_ERROR ? "truncated gzip data" : "corrupt gzip data");
    out.resize(produced);
    return out;
}

Bytes gzipBytes(ByteSpan bytes)
{
    z_stream z{};
    z.opaque = &StreamArena::begin();
    z.zalloc = [](voidpf arena, uInt items, uInt size) -> voidpf {
        return static_cast<StreamArena*>(arena)->allocate(std::size_t{items} * size);
    };
    z.zfree = [](voidpf arena, voidpf p) { static_cast<StreamArena*>(arena)->release(p); };
    // A font is a few kilobytes: a 4 KiB window finds what the default one
    // would, and the fastest level loses a few per cent of size.
    if (deflateInit2(&z, 1, Z_DEFLATED, 12 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ConvertError("cannot start compressing");
    Bytes out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // A single call has to do all the work, which is why out was sized from deflateBound.
    const int status = deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END)
        throw ConvertError("cannot compress");
    return out;
}

Font readPsf(ByteSpan bytes)
{
    if (!isGzip(bytes))
        return readPlainPsf(bytes, bytes.size() <= kMaxPsfBytes);
    // The packed size is held to the same limit as the unpacked one, before anything is inflated.
    if (bytes.size() > kMaxPsfBytes)
        throw ConvertError("larger than an 8x8 PSF font can be (" + std::to_string(kMaxPsfBytes / 1024) + " KiB)");
    bool overflow = false;
    const Bytes plain = gunzipBytes(bytes, kMaxPsfBytes, overflow);
    // The header is read even from a font too large to take, so that a
    // font of another glyph size is named as such.
    return readPlainPsf(plain, !overflow);
}

// Reads lines of a glyph and its code points, as in "0x41 U+0041 U+0391". Points are appended in
// the order read, so a glyph named on two lines gets both lists. The first bad line throws with
// its number.
UnicodeTable parseUnicodeTable(std::string_view text)
{
    UnicodeTable table;
    std::size_t lineNumber = 0;
    auto fail = [&](const std::string& what) {
        throw ConvertError("line " + std::to_string(lineNumber) + ": " + what);
    };
    // Base 0 lets strtoul go by the prefix: "0x41" and "65" are both 65, but "010" is octal and
    // gives 8. The copy gives strtoul its closing zero, and *end shows text left over, as in
    // "12z".
    auto number = [&](std::string_view token, int base) -> unsigned long {
        if (token.empty() || token.size() > 10)
            fail("not a number: '" + std::string(token) + "'");
        std::string s(token);
        char* end = nullptr;
        const unsigned long v = std::strtoul(s.c_str(), &end, base);
        if (*end != '\0')
            fail("not a number: '" + s + "'");
        return v;
    };
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const std::vector<std::string_view> tokens = splitWords(line);
        if (tokens.empty())
            continue;
        // "0x41", "65", or a range "0x20-0x7e" followed by "idem".
        const std::string_view glyphs = tokens[0];
        const std::size_t dash = glyphs.find('-');
        const unsigned long first = number(glyphs.substr(0, dash), 0);
        const unsigned long last = dash == std::string_view::npos ? first : number(glyphs.substr(dash + 1), 0);
        if (last < first || last >= kGlyphCount)
            fail("glyph " + std::string(glyphs) + " is not within 0 to 255");
        // Each glyph takes the code point of its own number: "0x20-0x7e idem" covers 95 glyphs,
        // U+0020 to U+007E.
        if (tokens.size() == 2 && tokens[1] == "idem") {
            for (unsigned long g = first; g <= last; ++g)
                table[g].push_back(static_cast<char32_t>(g));
            continue;
        }
        if (first != last)
            fail("a range of glyphs takes 'idem'");
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            const std::string_view t = tokens[i];
            if (t.size() < 3 || (t[0] != 'U' && t[0] != 'u') || t[1] != '+')
                fail("not a code point: '" + std::string(t) + "'");
            const unsigned long cp = number(t.substr(2), 16);
            // Surrogates are not characters of their own and have no valid UTF-8 form, which a
            // PSF2 table needs.
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                fail("not a code point: '" + std::string(t) + "'");
            table[first].push_back(static_cast<char32_t>(cp));
        }
    }
    return table;
}

// Version 1 gives PSF1, any other value PSF2. Both hold 256 glyphs of 8 bytes, followed by the
// table when one is given.
Bytes writePsf(const CharsetBuffer& glyphs, int version, const UnicodeTable* table)
{
    Bytes out;
    if (version == 1) {
        out = {kPsf1Magic[0], kPsf1Magic[1], static_cast<std::uint8_t>(table ? kPsf1ModeHasTable : 0), 8};
    } else {
        out.assign(kPsf2Magic, kPsf2Magic + 4);
        // In file order: version, header size, flags, glyph count, bytes per glyph, height, width.
        // The flag has to agree with table, as it tells a reader whether to expect more after the
        // glyphs.
        for (std::uint32_t v : {0u, std::uint32_t(kPsf2HeaderBytes), table ? kPsf2HasTable : 0u, 256u, 8u, 8u, 8u})
            putLe32(out, v);
    }
    out.insert(out.end(), glyphs.begin(), glyphs.end());
    if (!table)
        return out;
    for (const std::vector<char32_t>& points : *table) {
        for (char32_t cp : points) {
            if (version == 1) {
                if (cp > 0xFFFF)
                    throw ConvertError(codePointText(cp) + " does not fit a PSF1 table (use --psf 2)");
                // PSF1 stores 16-bit units, low byte first, where PSF2 has UTF-8: U+2588 is 88 25
                // here and E2 96 88 below.
                out.push_back(static_cast<std::uint8_t>(cp));
                out.push_back(static_cast<std::uint8_t>(cp >> 8));
            } else if (cp < 0x80) {
                out.push_back(static_cast<std::uint8_t>(cp));
            } else if (cp < 0x800) {
                out.push_back(static_cast<std::uint8_t>(0xC0 | (cp >> 6)));
                out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
            } else if (cp < 0x10000) {
                out.push_back(static_cast<std::uint8_t>(0xE0 | (cp >> 12)));
                out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
                out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
            } else {
                out.push_back(static_cast<std::uint8_t>(0xF0 | (cp >> 18)));
                out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
                out.push_back(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
                out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
            }
        }
        // Closes the list of each glyph, even an empty one, since entries are matched to glyphs
        // only by counting these marks. In PSF2 one byte is enough, as 0xFF does not occur in
        // UTF-8.
        if (version == 1) {
            out.push_back(0xFF);
            out.push_back(0xFF);
        } else {
            out.push_back(0xFF);
        }
    }
    return out;
}

}  // namespace tilvero::convert
