// PNG and BMP pictures, and the 16 x 16 glyph sheet inside them.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "convert/formats.h"
#include "convert/zlib_arena.h"
#include "files/charset_bmp.h"

namespace tilvero::convert {

namespace {

constexpr int kMaxSide = 128 * kMaxScale;

std::uint32_t be32(ByteSpan b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
           std::uint32_t(b[at + 3]);
}
std::uint32_t le16(ByteSpan b, std::size_t at) { return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8; }

constexpr std::uint32_t kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;

std::uint32_t le32Bytes(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint32_t le32(ByteSpan b, std::size_t at) { return le32Bytes(b.data() + at); }

struct ChannelMasks {
    std::uint32_t red, green, blue;
};

// One colour channel of a masked pixel, widened or narrowed to 8 bits: a
// 5-bit 31 becomes 255, as any picture program shows it.
class ChannelReader {
public:
    explicit ChannelReader(std::uint32_t mask) : mask_(mask)
    {
        if (!mask)
            return;
        shift_ = static_cast<unsigned>(std::countr_zero(mask));
        bits_ = static_cast<unsigned>(std::countr_one(mask >> shift_));
    }
    std::uint8_t operator()(std::uint32_t pixel) const
    {
        if (!bits_)
            return 0;
        const std::uint32_t v = (pixel & mask_) >> shift_ & ((bits_ >= 32 ? 0 : 1u << bits_) - 1);
        if (bits_ >= 8)
            return static_cast<std::uint8_t>(v >> (bits_ - 8));
        return static_cast<std::uint8_t>((v * 255 + ((1u << bits_) - 1) / 2) / ((1u << bits_) - 1));
    }

private:
    std::uint32_t mask_ = 0;
    unsigned shift_ = 0, bits_ = 0;
};

// Refused before anything of the picture's size is allocated.
void checkSide(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        throw ConvertError("picture is " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels, a glyph sheet is 128x128 times a scale of 1 to " + std::to_string(kMaxScale));
}

struct PngInput {
    ByteSpan bytes;
    std::size_t at = 0;
};

struct PngFailure {
    std::jmp_buf jump;
    char message[200] = {};
};

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (length > input->bytes.size() - input->at)
        png_error(png, "truncated PNG file");
    std::memcpy(out, input->bytes.data() + input->at, length);
    input->at += length;
}

void pngError(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    std::longjmp(failure->jump, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void pngFlush(png_structp) {}

// The indices of a paletted or grey PNG of up to 8 bits, one byte a pixel,
// and the colours libpng's own expansion gives them: an index past the
// palette is black, as in its zeroed palette; a grey level is widened to 8 bits.
void setUpPaletted(png_structp png, png_infop info, PalettedPicture& picture)
{
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if (depth > 8 || (type != PNG_COLOR_TYPE_PALETTE && type != PNG_COLOR_TYPE_GRAY))
        png_error(png, "not a paletted or grey picture");
    picture.colours.fill(0xFF000000u);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) != PNG_INFO_PLTE)
            png_error(png, "missing palette");
        for (int i = 0; i < count && i < 256; ++i)
            picture.colours[static_cast<std::size_t>(i)] = packRgb({palette[i].red, palette[i].green, palette[i].blue});
    } else {
        const int top = (1 << depth) - 1;
        for (int v = 0; v <= top; ++v) {
            const auto grey = static_cast<std::uint8_t>(v * 255 / top);
            picture.colours[static_cast<std::size_t>(v)] = packRgb({grey, grey, grey});
        }
    }
    png_set_packing(png);
}

// Pixels as the picture's own words 0xFFRRGGBB, written by libpng straight
// into its rows: no copy of the picture to convert.
void setUpRgb(png_structp png)
{
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    if constexpr (std::endian::native == std::endian::little) {
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    }
}

// Into image, or, given picture, into its palette indices. libpng reports
// errors by longjmp: everything this frame owns lives in caller-made
// objects, so jumping back here skips no destructor.
bool decodePngInto(PngInput& input, PngFailure& failure, RgbImage& image, PalettedPicture* picture,
                   std::vector<png_bytep>& pointers)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, pngError, pngWarning);
    if (!png) {
        std::snprintf(failure.message, sizeof failure.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(failure.jump)) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, 1 << 20);
    png_set_read_fn(png, &input, pngRead);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (picture)
        setUpPaletted(png, info, *picture);
    else
        setUpRgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t pixelBytes = picture ? 1 : 4;
    if (png_get_rowbytes(png, info) != std::size_t{width} * pixelBytes)
        png_error(png, "unexpected pixel layout");
    std::uint8_t* rows = nullptr;
    if (picture) {
        picture->width = static_cast<int>(width);
        picture->height = static_cast<int>(height);
        picture->indices.resize(std::size_t{width} * height);
        rows = picture->indices.data();
    } else {
        image = RgbImage(static_cast<int>(width), static_cast<int>(height));
        rows = reinterpret_cast<std::uint8_t*>(image.data());
    }
    pointers.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        pointers[y] = rows + std::size_t{y} * width * pixelBytes;
    png_read_image(png, pointers.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool encodePngInto(int width, int height, const std::vector<Rgb>& palette, const std::vector<std::uint8_t>& indices,
                   int depth, PngFailure& failure, Bytes& out)
{
    std::vector<png_color> colours;
    for (const Rgb& c : palette)
        colours.push_back({c.r, c.g, c.b});
    StreamArena& arena = StreamArena::begin();
    png_structp png = png_create_write_struct_2(
        PNG_LIBPNG_VER_STRING, &failure, pngError, pngWarning, &arena,
        [](png_structp p, png_alloc_size_t n) -> png_voidp {
            return static_cast<StreamArena*>(png_get_mem_ptr(p))->allocate(n);
        },
        [](png_structp p, png_voidp block) { static_cast<StreamArena*>(png_get_mem_ptr(p))->release(block); });
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(failure.jump)) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    // A sheet repeats each row scale times: the Up filter turns the repeats
    // into zeros, which run-length matching packs without searching; trying
    // every filter and long matches costs more than it saves here.
    png_set_filter(png, 0, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    const std::size_t stride = (static_cast<std::size_t>(width) * depth + 7) / 8;
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(indices.data() + stride * y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

Bytes encodeIndexedPng(int width, int height, const std::vector<Rgb>& palette, const std::vector<std::uint8_t>& rows,
                       int depth)
{
    PngFailure failure;
    Bytes out;
    out.reserve(rows.size() / 4 + 256);
    if (!encodePngInto(width, height, palette, rows, depth, failure, out))
        throw ConvertError(std::string("cannot encode PNG: ") + failure.message);
    return out;
}

std::string colourList(const std::vector<std::uint32_t>& colours, std::size_t total)
{
    std::string text;
    for (std::size_t i = 0; i < colours.size(); ++i)
        text += (i ? ", " : "") + colourText(unpackRgb(colours[i]));
    if (total > colours.size())
        text += " and " + std::to_string(total - colours.size()) + " more";
    return text;
}

// How often each colour occurs, in colour order. A sheet has two colours and
// runs of each: a short list, searched from the last colour seen, counts
// them without a tree lookup a pixel; pictures of many colours go to the tree.
std::map<std::uint32_t, std::size_t> colourCounts(const std::uint32_t* pixels, std::size_t total)
{
    constexpr std::size_t kFewColours = 16;
    std::pair<std::uint32_t, std::size_t> few[kFewColours];
    std::size_t used = 0, last = 0, i = 0;
    for (; i < total; ++i) {
        const std::uint32_t p = pixels[i];
        if (used && few[last].first == p) {
            ++few[last].second;
            continue;
        }
        std::size_t at = 0;
        while (at < used && few[at].first != p)
            ++at;
        if (at == used) {
            if (used == kFewColours)
                break;
            few[used++] = {p, 0};
        }
        ++few[at].second;
        last = at;
    }
    std::map<std::uint32_t, std::size_t> counts(few, few + used);
    for (; i < total; ++i)
        ++counts[pixels[i]];
    return counts;
}

}  // namespace

std::string colourText(Rgb c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

std::optional<Rgb> parseColour(std::string_view text)
{
    if (!text.empty() && text[0] == '#')
        text.remove_prefix(1);
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return std::nullopt;
    const unsigned long v = std::strtoul(std::string(text).c_str(), nullptr, 16);
    return Rgb{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

namespace {

void checkPngHeader(ByteSpan bytes)
{
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0)
        throw ConvertError("not a PNG file");
    // The size from IHDR, the chunk every PNG starts with, before libpng sees it.
    if (bytes.size() < 8 + 8 + 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        throw ConvertError("truncated PNG header");
    checkSide(be32(bytes, 16), be32(bytes, 20));
}

}  // namespace

RgbImage decodePng(ByteSpan bytes)
{
    checkPngHeader(bytes);
    PngInput input{bytes};
    PngFailure failure;
    RgbImage image;
    std::vector<png_bytep> pointers;
    if (!decodePngInto(input, failure, image, nullptr, pointers))
        throw ConvertError(std::string("bad PNG file: ") + failure.message);
    return image;
}

std::optional<PalettedPicture> decodePalettedPng(ByteSpan bytes)
{
    checkPngHeader(bytes);
    // Bit depth and colour type from IHDR.
    const std::uint8_t depth = bytes[24], type = bytes[25];
    if (depth > 8 || (type != PNG_COLOR_TYPE_PALETTE && type != PNG_COLOR_TYPE_GRAY))
        return std::nullopt;
    PngInput input{bytes};
    PngFailure failure;
    RgbImage unused;
    PalettedPicture picture;
    std::vector<png_bytep> pointers;
    if (!decodePngInto(input, failure, unused, &picture, pointers))
        throw ConvertError(std::string("bad PNG file: ") + failure.message);
    return picture;
}

RgbImage decodeBmp(ByteSpan bytes)
{
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M')
        throw ConvertError("not a BMP file");
    if (bytes.size() < 14 + 12)
        throw ConvertError("truncated BMP header");
    const std::uint32_t dataAt = le32(bytes, 10);
    const std::uint32_t infoSize = le32(bytes, 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = kBiRgb, paletteCount = 0, paletteEntry = 4;
    if (infoSize == 12) {  // the OS/2 core header
        width = le16(bytes, 18);
        height = static_cast<std::int16_t>(le16(bytes, 20));
        bits = le16(bytes, 24);
        paletteEntry = 3;
    } else if (infoSize >= 40 && bytes.size() >= 14 + std::size_t{40}) {
        width = static_cast<std::int32_t>(le32(bytes, 18));
        height = static_cast<std::int32_t>(le32(bytes, 22));
        bits = le16(bytes, 28);
        compression = le32(bytes, 30);
        paletteCount = le32(bytes, 46);
    } else {
        throw ConvertError("truncated or unknown BMP header");
    }
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    checkSide(width, height);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw ConvertError(std::to_string(bits) + "-bit BMP pictures cannot be read");
    const bool masked = compression == kBiBitfields || compression == kBiAlphaBitfields;
    if (compression != kBiRgb && !(masked && (bits == 16 || bits == 32)))
        throw ConvertError("compressed BMP pictures cannot be read");

    // Where each colour lies in a 16- or 32-bit pixel: given by the masks
    // (inside a V2..V5 header, or right after the 40-byte one), else the
    // defaults of BI_RGB, 5-5-5 and B,G,R,unused.
    ChannelMasks masks = bits == 16 ? ChannelMasks{0x7C00, 0x03E0, 0x001F} : ChannelMasks{0xFF0000, 0xFF00, 0xFF};
    if (masked) {
        if (bytes.size() < 14 + std::size_t{40} + 12)
            throw ConvertError("truncated BMP colour masks");
        masks = {le32(bytes, 54), le32(bytes, 58), le32(bytes, 62)};
    }
    const ChannelReader red(masks.red), green(masks.green), blue(masks.blue);

    std::vector<std::uint32_t> palette;
    if (bits <= 8) {
        const std::size_t count = paletteCount ? paletteCount : (std::size_t{1} << bits);
        if (count > (std::size_t{1} << bits))
            throw ConvertError("BMP palette of " + std::to_string(count) + " colours");
        const std::size_t at = 14 + std::size_t{infoSize};
        if (at + count * paletteEntry > bytes.size())
            throw ConvertError("truncated BMP palette");
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = bytes.data() + at + i * paletteEntry;
            palette.push_back(packRgb({p[2], p[1], p[0]}));
        }
    }
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    if (dataAt > bytes.size() || stride * static_cast<std::size_t>(height) > bytes.size() - dataAt)
        throw ConvertError("truncated BMP pixel data");

    RgbImage image(static_cast<int>(width), static_cast<int>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bytes.data() + dataAt + stride * (topDown ? y : height - 1 - y);
        std::uint32_t* out = image.row(y);
        for (int x = 0; x < width; ++x) {
            if (bits == 24) {
                const std::uint8_t* p = row + x * 3;
                out[x] = packRgb({p[2], p[1], p[0]});
                continue;
            }
            if (bits >= 16) {
                const std::uint8_t* p = row + x * (bits / 8);
                const std::uint32_t v = bits == 16 ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 : le32Bytes(p);
                out[x] = packRgb({red(v), green(v), blue(v)});
                continue;
            }
            const unsigned perByte = 8 / bits;
            const unsigned shift = 8 - bits * (1 + x % perByte);
            const unsigned index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
            if (index >= palette.size())
                throw ConvertError("BMP pixel refers to colour " + std::to_string(index) + " past the palette");
            out[x] = palette[index];
        }
    }
    return image;
}

Bytes encodePng(const RgbImage& image)
{
    // An indexed picture: one bit a pixel for the usual two colours.
    std::vector<Rgb> palette;
    std::vector<std::uint32_t> packed;
    const std::uint32_t* pixels = image.data();
    const std::size_t count = static_cast<std::size_t>(image.width()) * image.height();
    std::uint32_t last = 0;
    int lastIndex = -1;
    std::vector<std::uint8_t> index(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (lastIndex < 0 || pixels[i] != last) {
            const auto found = std::find(packed.begin(), packed.end(), pixels[i]);
            if (found == packed.end()) {
                if (packed.size() == 256)
                    throw ConvertError("picture has more than 256 colours");
                packed.push_back(pixels[i]);
            }
            last = pixels[i];
            lastIndex = static_cast<int>(std::find(packed.begin(), packed.end(), last) - packed.begin());
        }
        index[i] = static_cast<std::uint8_t>(lastIndex);
    }
    for (std::uint32_t p : packed)
        palette.push_back(unpackRgb(p));
    if (palette.empty())
        palette.push_back({});
    const int depth = palette.size() <= 2 ? 1 : palette.size() <= 4 ? 2 : palette.size() <= 16 ? 4 : 8;
    const std::size_t stride = (static_cast<std::size_t>(image.width()) * depth + 7) / 8;
    std::vector<std::uint8_t> rows(stride * image.height(), 0);
    const int perByte = 8 / depth;
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* row = rows.data() + stride * y;
        const std::uint8_t* source = index.data() + static_cast<std::size_t>(y) * image.width();
        for (int x = 0; x < image.width(); ++x)
            row[x / perByte] |= static_cast<std::uint8_t>(source[x] << (8 - depth * (1 + x % perByte)));
    }
    return encodeIndexedPng(image.width(), image.height(), palette, rows, depth);
}

Bytes encodeSheetPng(const CharsetBuffer& glyphs, GlyphColours colours, int scale)
{
    // One bit a pixel, index 1 for set pixels: each glyph row byte becomes
    // scale bytes, each of its bits scale bits.
    scale = std::max(scale, 1);
    const int side = 128 * scale;
    const std::size_t span = static_cast<std::size_t>(scale), stride = 16 * span;
    std::vector<std::uint8_t> spread(256 * span, 0);
    for (unsigned v = 0; v < 256; ++v) {
        if (scale == 2) {
            // Each bit doubled: spread the bits apart, then fill the gaps.
            unsigned x = (v | (v << 4)) & 0x0F0F;
            x = (x | (x << 2)) & 0x3333;
            x = (x | (x << 1)) & 0x5555;
            x |= x << 1;
            spread[2 * v] = static_cast<std::uint8_t>(x >> 8);
            spread[2 * v + 1] = static_cast<std::uint8_t>(x);
            continue;
        }
        for (int x = 0; x < 8 * scale; ++x)
            if ((v >> (7 - x / scale)) & 1)
                spread[v * span + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    std::vector<std::uint8_t> rows(stride * side);
    for (int y = 0; y < side; ++y) {
        std::uint8_t* row = rows.data() + stride * y;
        const int glyphRow = y / (8 * scale), r = (y / scale) % 8;
        for (int column = 0; column < 16; ++column)
            std::memcpy(row + column * span, &spread[glyphs[8 * (16 * glyphRow + column) + r] * span], span);
    }
    return encodeIndexedPng(side, side, {colours.bit0, colours.bit1}, rows, 1);
}

std::optional<std::pair<std::int64_t, std::int64_t>> imageHeaderSize(ByteSpan bytes, ImageType type)
{
    if (type == ImageType::Png) {
        if (bytes.size() < 8 + 8 + 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
            return std::nullopt;
        return std::pair<std::int64_t, std::int64_t>{be32(bytes, 16), be32(bytes, 20)};
    }
    if (bytes.size() < 14 + 12 || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    if (le32(bytes, 14) == 12)
        return std::pair<std::int64_t, std::int64_t>{le16(bytes, 18), std::abs(static_cast<std::int16_t>(le16(bytes, 20)))};
    if (bytes.size() < 14 + 40)
        return std::nullopt;
    const std::int64_t height = static_cast<std::int32_t>(le32(bytes, 22));
    return std::pair<std::int64_t, std::int64_t>{static_cast<std::int32_t>(le32(bytes, 18)), height < 0 ? -height : height};
}

RgbImage decodeImage(ByteSpan bytes, ImageType type) { return type == ImageType::Png ? decodePng(bytes) : decodeBmp(bytes); }

Bytes encodeImage(const RgbImage& image, ImageType type)
{
    return type == ImageType::Png ? encodePng(image) : encodeBmp(image);
}

namespace {

// The scale of a glyph sheet from its size, which must fit `scale` unless that is 0.
int sheetScale(const RgbImage& image, int scale)
{
    const int side = image.width();
    if (side != image.height() || side % 128 != 0 || side / 128 > kMaxScale ||
        (scale != 0 && side != 128 * scale)) {
        const std::string expected =
            scale ? std::to_string(128 * scale) + "x" + std::to_string(128 * scale) + " (--scale " + std::to_string(scale) + ")"
                  : "128x128 times a scale of 1 to " + std::to_string(kMaxScale);
        throw ConvertError("picture is " + std::to_string(image.width()) + "x" + std::to_string(image.height()) +
                           " pixels, a glyph sheet is " + expected);
    }
    return side / 128;
}

// The colour of pixel (x, r) of glyph n, whose cell lies at (left, top): a
// block of w x h picture pixels, all of one colour.
std::uint32_t pixelColour(const RgbImage& image, int n, int left, int top, int x, int r, int w, int h,
                          const char* block)
{
    const std::uint32_t p = image.row(top + r * h)[left + x * w];
    for (int dy = 0; dy < h; ++dy) {
        const std::uint32_t* row = image.row(top + r * h + dy) + left + x * w;
        if (std::any_of(row, row + w, [p](std::uint32_t q) { return q != p; }))
            throw ConvertError("glyph " + std::to_string(n) + ": pixel (" + std::to_string(x) + "," + std::to_string(r) +
                               ") is not one colour across its " + std::to_string(w) + "x" + std::to_string(h) + " " +
                               block);
    }
    return p;
}

}  // namespace

Font readSheet(const RgbImage& image, const std::optional<GlyphColours>& colours, int scale)
{
    scale = sheetScale(image, scale);
    const int side = image.width();

    // Colours by frequency; the top-left pixel's colour wins a tie as background.
    const std::uint32_t* pixels = image.data();
    const std::size_t total = static_cast<std::size_t>(side) * side;
    const std::map<std::uint32_t, std::size_t> counts = colourCounts(pixels, total);
    std::uint32_t background = 0, foreground = 0;
    if (colours) {
        background = packRgb(colours->bit0);
        foreground = packRgb(colours->bit1);
        std::vector<std::uint32_t> stray;
        std::size_t strayCount = 0;
        for (const auto& [colour, n] : counts)
            if (colour != background && colour != foreground && ++strayCount <= 4)
                stray.push_back(colour);
        if (strayCount)
            throw ConvertError("picture has colours other than " + colourText(colours->bit0) + " and " +
                               colourText(colours->bit1) + ": " + colourList(stray, strayCount));
    } else {
        if (counts.size() > 2) {
            std::vector<std::uint32_t> named;
            for (const auto& entry : counts)
                if (named.size() < 4)
                    named.push_back(entry.first);
            throw ConvertError(std::to_string(counts.size()) + " colours (" + colourList(named, counts.size()) +
                               "), a glyph sheet has two (or choose them with --colors BG,FG)");
        }
        background = pixels[0];
        foreground = background ^ 0x00FFFFFF;
        for (const auto& [colour, n] : counts) {
            if (colour == background)
                continue;
            foreground = colour;
            if (n > counts.at(background))
                std::swap(foreground, background);
        }
    }

    Font font;
    font.colours = GlyphColours{unpackRgb(background), unpackRgb(foreground)};
    for (int n = 0; n < kGlyphCount; ++n) {
        const int left = scale * 8 * (n % 16), top = scale * 8 * (n / 16);
        for (int r = 0; r < 8; ++r) {
            std::uint8_t value = 0;
            for (int x = 0; x < 8; ++x) {
                const std::uint32_t p = pixelColour(image, n, left, top, x, r, scale, scale, "square");
                if (p == foreground && p != background)
                    value |= static_cast<std::uint8_t>(0x80 >> x);
            }
            font.glyphs[8 * n + r] = value;
        }
    }
    return font;
}

Font readSheetInView(const RgbImage& image, const ViewColours& colours, int scale)
{
    scale = sheetScale(image, scale);
    // A sheet shows glyphs, never colour 4: colours 0..3 give the pair's value.
    try {
        requireDistinctColours(colours, 4);
    } catch (const PictureError& e) {
        throw ConvertError(e.what());
    }
    std::set<std::uint32_t> stray;
    std::map<std::uint32_t, int> value;
    for (int v = 0; v < 4; ++v)
        value[packRgb(colours.colour[v])] = v;
    Font font;
    for (int n = 0; n < kGlyphCount; ++n) {
        const int left = scale * 8 * (n % 16), top = scale * 8 * (n / 16);
        for (int r = 0; r < 8; ++r) {
            std::uint8_t row = 0;
            for (int pair = 0; pair < 4; ++pair) {
                const std::uint32_t p = pixelColour(image, n, left, top, pair, r, 2 * scale, scale, "block");
                const auto found = value.find(p);
                if (found == value.end()) {
                    stray.insert(p);
                    continue;
                }
                row = withPair(row, pair, found->second);
            }
            font.glyphs[8 * n + r] = row;
        }
    }
    if (!stray.empty()) {
        const std::vector<std::uint32_t> named(stray.begin(), std::next(stray.begin(), std::min<std::size_t>(stray.size(), 4)));
        throw ConvertError("picture has colours other than " + colourText(colours.colour[0]) + ", " +
                           colourText(colours.colour[1]) + ", " + colourText(colours.colour[2]) + " and " +
                           colourText(colours.colour[3]) + ": " + colourList(named, stray.size()));
    }
    return font;
}

}  // namespace tilvero::convert
