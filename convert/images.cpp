// PNG, BMP and GIF pictures, and the 16 x 16 glyph sheet inside them.
#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "convert/formats.h"
#include "convert/zlib_arena.h"
#include "files/charset_bmp.h"

namespace tilvero::convert {

namespace {

constexpr int kMaxSide = 128 * kMaxScale;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t be32(ByteSpan b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
           std::uint32_t(b[at + 3]);
}
std::uint32_t le16(ByteSpan b, std::size_t at) { return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8; }

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// Takes a pointer so that the pixel loop of decodeBmp can use it too. The casts come before the
// shifts: a byte of 0x80 or more shifted by 24 as int would reach the sign bit.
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
    // Finds where the channel lies: for 0x03E0 the shift is 5 and the width 5. A mask with gaps is
    // read by its lowest run of ones.
    explicit ChannelReader(std::uint32_t mask) : mask_(mask)
    {
        // A zero mask leaves bits_ at 0, which operator() reads as a channel that is always 0.
        // countr_zero would give 32 here, and shifting a 32-bit value by that is undefined.
        if (!mask)
            return;
        shift_ = static_cast<unsigned>(std::countr_zero(mask));
        bits_ = static_cast<unsigned>(std::countr_one(mask >> shift_));
    }
    std::uint8_t operator()(std::uint32_t pixel) const
    {
        if (!bits_)
            return 0;
        // The second mask drops any bits above the lowest run. For a channel 32 bits wide, 1u <<
        // 32 would be undefined, so 0 stands in, and 0 - 1 wraps to all ones.
        const std::uint32_t v = (pixel & mask_) >> shift_ & ((bits_ >= 32 ? 0 : 1u << bits_) - 1);
        if (bits_ >= 8)
            return static_cast<std::uint8_t>(v >> (bits_ - 8));
        // Scales by 255 over the channel's maximum, with half the maximum added to round: a 5-bit
        // 16 gives (16 * 255 + 15) / 31 = 132.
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

[[noreturn]] void throwPartlyTransparent(std::size_t x, std::size_t y, unsigned alpha)
{
    throw ConvertError("pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is partly transparent (alpha " +
                       std::to_string(alpha) + " of 255): a pixel is a colour or fully transparent");
}

// A colour word with the alpha a file gives it: opaque stays itself, fully
// transparent is kTransparentPixel, anything between keeps its alpha, to be
// refused where a pixel uses it.
std::uint32_t withAlpha(std::uint32_t colour, unsigned alpha)
{
    if (alpha == 0xFF)
        return colour;
    return alpha == 0 ? kTransparentPixel : (colour & 0x00FFFFFFu) | std::uint32_t{alpha} << 24;
}

bool partlyTransparent(std::uint32_t colour)
{
    const std::uint32_t alpha = colour >> 24;
    return alpha != 0xFF && alpha != 0;
}

// Words 0xAARRGGBB as decoded become opaque colours and kTransparentPixel.
void resolveAlpha(RgbImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        std::uint32_t* row = image.row(y);
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t word = withAlpha(row[x], row[x] >> 24);
            if (partlyTransparent(word))
                throwPartlyTransparent(static_cast<std::size_t>(x), static_cast<std::size_t>(y), word >> 24);
            row[x] = word;
        }
    }
}

// A palette whose colours carry their alpha: the first pixel that uses one
// partly transparent is refused.
void refusePartlyTransparent(const PalettedPicture& picture)
{
    if (std::none_of(picture.colours.begin(), picture.colours.end(), partlyTransparent))
        return;
    const std::size_t width = static_cast<std::size_t>(std::max(picture.width, 1));
    for (std::size_t i = 0; i < picture.indices.size(); ++i)
        if (const std::uint32_t c = picture.colours[picture.indices[i]]; partlyTransparent(c))
            throwPartlyTransparent(i % width, i / width, c >> 24);
}

struct PngInput {
    ByteSpan bytes;
    std::size_t at = 0;
};

// Error pointer given to libpng: the place to jump back to and the message. It belongs to the
// caller of decodePngInto or encodePngInto, so the text is still there after the jump.
struct PngFailure {
    std::jmp_buf jump;
    char message[200] = {};
};

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    // Compared with what is left, not as at + length, which could overflow. png_error does not
    // return, so the copy below runs only with enough bytes.
    if (length > input->bytes.size() - input->at)
        png_error(png, "truncated PNG file");
    std::memcpy(out, input->bytes.data() + input->at, length);
    input->at += length;
}

// libpng requires that its error handler not return, hence the longjmp to the setjmp in the
// function that made the struct. The message is copied first, cut to 199 characters if longer.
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

// Nothing to flush in memory, but a null function would make libpng fall back to flushing a stdio
// FILE, which the io pointer is not.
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
    // tRNS: an alpha for each palette entry, or one grey level transparent.
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    png_color_16p transparent = nullptr;
    if (png_get_tRNS(png, info, &alpha, &alphaCount, &transparent) == PNG_INFO_tRNS) {
        if (type == PNG_COLOR_TYPE_PALETTE && alpha) {
            for (int i = 0; i < alphaCount && i < 256; ++i)
                picture.colours[static_cast<std::size_t>(i)] = withAlpha(picture.colours[static_cast<std::size_t>(i)], alpha[i]);
        } else if (type == PNG_COLOR_TYPE_GRAY && transparent && transparent->gray < (1u << depth)) {
            picture.colours[transparent->gray] = kTransparentPixel;
        }
    }
    png_set_packing(png);
}

// Pixels as the picture's own words 0xAARRGGBB, written by libpng straight
// into its rows: no copy of the picture to convert. True when the picture
// has alpha (its own channel, or tRNS): the words then carry it, else 0xFF.
bool setUpRgb(png_structp png, png_infop info)
{
    const bool alpha =
        (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if constexpr (std::endian::native == std::endian::little) {
        png_set_bgr(png);
        if (!alpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else if (alpha) {
        png_set_swap_alpha(png);
    } else {
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    }
    return alpha;
}

// Into image, or, given picture, into its palette indices; alpha says
// whether image's words carry the picture's alpha. libpng reports errors by
// longjmp: everything this frame owns lives in caller-made objects, so
// jumping back here skips no destructor.
bool decodePngInto(PngInput& input, PngFailure& failure, RgbImage& image, PalettedPicture* picture,
                   std::vector<png_bytep>& pointers, bool& alpha)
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
        alpha = setUpRgb(png, info);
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

// Writes a palette PNG from rows already packed at `depth` bits a pixel. On false, `out` may hold
// the first part of a file; encodeIndexedPng then throws and drops it.
bool encodePngInto(int width, int height, const std::vector<Rgb>& palette, const std::vector<std::uint8_t>& indices,
                   int depth, PngFailure& failure, Bytes& out)
{
    std::vector<png_color> colours;
    for (const Rgb& c : palette)
        colours.push_back({c.r, c.g, c.b});
    // libpng's allocations for this picture go through the arena. It travels as the mem pointer
    // because the two lambdas have to convert to plain function pointers and so capture nothing.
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
    // Rounded up to a whole byte: 130 pixels at 1 bit take 17. The callers lay out their rows with
    // the same stride, and both sides have to stay in step.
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
        text += (i ? ", " : "") + (colours[i] == kTransparentPixel ? std::string("transparent")
                                                                    : colourText(unpackRgb(colours[i])));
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
        // `used` keeps the very first pixel from matching a blank entry 0, which would count it
        // outside the used part of the list.
        if (used && few[last].first == p) {
            ++few[last].second;
            continue;
        }
        std::size_t at = 0;
        while (at < used && few[at].first != p)
            ++at;
        if (at == used) {
            // The 17th colour ends the short list. Its pixel has not been counted yet and i still
            // points at it, so the tree loop below starts with it and no pixel is lost or counted
            // twice.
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
    // Exactly six hex digits after the optional '#'. This also shuts out what strtoul would
    // accept, such as blanks, a sign or "0x", so the conversion cannot fail: "#FF8000" gives 255,
    // 128, 0.
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return std::nullopt;
    const unsigned long v = std::strtoul(std::string(text).c_str(), nullptr, 16);
    return Rgb{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

namespace {

void checkPngHeader(ByteSpan bytes)
{
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kPngSignature, 8) != 0)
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
    bool alpha = false;
    if (!decodePngInto(input, failure, image, nullptr, pointers, alpha))
        throw ConvertError(std::string("bad PNG file: ") + failure.message);
    if (alpha)
        resolveAlpha(image);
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
    bool alpha = false;
    if (!decodePngInto(input, failure, unused, &picture, pointers, alpha))
        throw ConvertError(std::string("bad PNG file: ") + failure.message);
    refusePartlyTransparent(picture);
    return picture;
}

namespace {

// The palette indices of an RLE8 or RLE4 picture, its rows in the file's
// order. A pair of bytes is a run: a count, then the index (RLE4: two
// indices, taken in turn). A count of 0 makes the second byte an escape: 0
// ends the row, 1 the picture, 2 moves right and up by the next two bytes,
// and 3 or more is that many indices as they are, padded to a 16-bit word.
// Pixels that no run reaches are index 0, and a run past the end of its row
// is cut off there, so whatever the bytes the work is bounded by the
// picture's size and the file's.
std::vector<std::uint8_t> decodeBmpRuns(ByteSpan data, int width, int height, std::uint32_t bits)
{
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height, 0);
    const auto nibble = [bits](std::uint8_t byte, int i) {
        return bits == 8 ? byte : static_cast<std::uint8_t>(i % 2 ? byte & 0x0F : byte >> 4);
    };
    std::size_t at = 0;
    int x = 0, y = 0;
    // A picture that ends without its end mark keeps what it drew.
    while (y < height && at + 2 <= data.size()) {
        const unsigned count = data[at], second = data[at + 1];
        at += 2;
        std::uint8_t* row = indices.data() + static_cast<std::size_t>(y) * width;
        if (count) {
            const int n = std::min(static_cast<int>(count), width - x);
            for (int i = 0; i < n; ++i)
                row[x + i] = nibble(static_cast<std::uint8_t>(second), i);
            x += n;
        } else if (second == 0) {
            x = 0;
            ++y;
        } else if (second == 1) {
            break;
        } else if (second == 2) {
            if (at + 2 > data.size())
                throw ConvertError("truncated BMP pixel data");
            x = std::min(x + data[at], width);
            y += data[at + 1];
            at += 2;
        } else {
            const std::size_t length = bits == 8 ? second : (second + 1) / 2;
            if (at + length > data.size())
                throw ConvertError("truncated BMP pixel data");
            const int n = std::min(static_cast<int>(second), width - x);
            for (int i = 0; i < n; ++i)
                row[x + i] = nibble(data[at + (bits == 8 ? i : i / 2)], i);
            x += n;
            at += length + length % 2;
        }
    }
    return indices;
}

}  // namespace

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
    const bool runs = (compression == kBiRle8 && bits == 8) || (compression == kBiRle4 && bits == 4);
    if (compression != kBiRgb && !runs && !(masked && (bits == 16 || bits == 32)))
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
    if (dataAt > bytes.size())
        throw ConvertError("truncated BMP pixel data");
    const auto colourOf = [&](unsigned index) {
        if (index >= palette.size())
            throw ConvertError("BMP pixel refers to colour " + std::to_string(index) + " past the palette");
        return palette[index];
    };
    RgbImage image(static_cast<int>(width), static_cast<int>(height));
    if (runs) {
        const std::vector<std::uint8_t> indices =
            decodeBmpRuns(bytes.subspan(dataAt), static_cast<int>(width), static_cast<int>(height), bits);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = indices.data() + static_cast<std::size_t>(topDown ? y : height - 1 - y) * width;
            std::uint32_t* out = image.row(y);
            for (int x = 0; x < width; ++x)
                out[x] = colourOf(row[x]);
        }
        return image;
    }
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    if (stride * static_cast<std::size_t>(height) > bytes.size() - dataAt)
        throw ConvertError("truncated BMP pixel data");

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
            out[x] = colourOf((row[x / perByte] >> shift) & ((1u << bits) - 1));
        }
    }
    return image;
}

// Numbers the colours in order of first appearance, then packs the numbers at the smallest palette
// depth that holds them: 5 colours take 4 bits. A 257th colour is an error.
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
        // Runs of one colour skip the search. A lastIndex below 0 marks that nothing has been
        // seen, so the first pixel is looked up even if it equals the initial 0.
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
    // Entry v of this table holds the `scale` bytes that glyph byte v becomes, so the pixel rows
    // below are put together by copying.
    std::vector<std::uint8_t> spread(256 * span, 0);
    for (unsigned v = 0; v < 256; ++v) {
        if (scale == 2) {
            // Each bit doubled: spread the bits apart, then fill the gaps.
            unsigned x = (v | (v << 4)) & 0x0F0F;
            x = (x | (x << 2)) & 0x3333;
            x = (x | (x << 1)) & 0x5555;
            // For v = 0x81 the steps above give 0x0801, 0x2001 and 0x4001, and this one 0xC003:
            // the two end bits, each doubled. The high byte is the left half, so it is stored
            // first.
            x |= x << 1;
            spread[2 * v] = static_cast<std::uint8_t>(x >> 8);
            spread[2 * v + 1] = static_cast<std::uint8_t>(x);
            continue;
        }
        // Output bit x comes from glyph bit 7 - x / scale: at scale 3, v = 0x80 sets x = 0, 1 and
        // 2 and gives the bytes E0, 00, 00.
        for (int x = 0; x < 8 * scale; ++x)
            if ((v >> (7 - x / scale)) & 1)
                spread[v * span + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    std::vector<std::uint8_t> rows(stride * side);
    for (int y = 0; y < side; ++y) {
        std::uint8_t* row = rows.data() + stride * y;
        // At scale 2, y = 19 lies in glyph row 1 and in pixel row 19 / 2 % 8 = 1, so column 3
        // takes byte 8 * 19 + 1 = 153 of glyphs.
        const int glyphRow = y / (8 * scale), r = (y / scale) % 8;
        for (int column = 0; column < 16; ++column)
            std::memcpy(row + column * span, &spread[glyphs[8 * (16 * glyphRow + column) + r] * span], span);
    }
    return encodeIndexedPng(side, side, {colours.bit0, colours.bit1}, rows, 1);
}

namespace {

struct GifInput {
    ByteSpan bytes;
    std::size_t at = 0;
};

int gifRead(GifFileType* gif, GifByteType* out, int length)
{
    auto* input = static_cast<GifInput*>(gif->UserData);
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(length, 0)), input->bytes.size() - input->at);
    std::memcpy(out, input->bytes.data() + input->at, n);
    input->at += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

[[noreturn]] void throwGifError(int error)
{
    const char* text = GifErrorString(error);
    throw ConvertError(std::string("bad GIF file: ") + (text ? text : "unknown error"));
}

bool isGif(ByteSpan bytes)
{
    return bytes.size() >= 6 && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0);
}

}  // namespace

PalettedPicture decodePalettedGif(ByteSpan bytes)
{
    if (!isGif(bytes))
        throw ConvertError("not a GIF file");
    if (bytes.size() < 13)
        throw ConvertError("truncated GIF header");
    // The logical screen's size, before giflib reads anything.
    checkSide(le16(bytes, 6), le16(bytes, 8));
    GifInput input{bytes};
    int error = 0;
    const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, gifRead, &error));
    if (!gif)
        throwGifError(error);
    PalettedPicture picture;
    picture.width = gif->SWidth;
    picture.height = gif->SHeight;
    int transparent = -1;  // of the graphic control block before the first frame
    // Only the first frame: a pixel-art program exports a still picture so,
    // and an animation's later frames are no part of one screen.
    while (true) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            throwGifError(gif->Error);
        if (record == TERMINATE_RECORD_TYPE)
            throw ConvertError("GIF file has no picture");
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                throwGifError(gif->Error);
            GraphicsControlBlock control{};
            if (code == GRAPHICS_EXT_FUNC_CODE && block &&
                DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    throwGifError(gif->Error);
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            throw ConvertError("bad GIF file: unexpected record");
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            throwGifError(gif->Error);
        break;
    }
    const GifImageDesc& frame = gif->Image;
    if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0 ||
        frame.Left + frame.Width > picture.width || frame.Top + frame.Height > picture.height)
        throw ConvertError("GIF frame of " + std::to_string(frame.Width) + "x" + std::to_string(frame.Height) +
                           " pixels at (" + std::to_string(frame.Left) + "," + std::to_string(frame.Top) +
                           ") lies outside its " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                           " screen");
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!map)
        throw ConvertError("GIF picture has no colour table");
    // An index past the table is black, as for PNG.
    picture.colours.fill(packRgb({0, 0, 0}));
    for (int i = 0; i < map->ColorCount && i < 256; ++i)
        picture.colours[static_cast<std::size_t>(i)] =
            packRgb({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    if (transparent >= 0 && transparent < 256)
        picture.colours[static_cast<std::size_t>(transparent)] = kTransparentPixel;
    // Around a smaller frame: its transparent index, else index 0, as other readers show it.
    picture.indices.assign(static_cast<std::size_t>(picture.width) * picture.height,
                           static_cast<std::uint8_t>(transparent >= 0 && transparent < 256 ? transparent : 0));
    // Interlaced rows come in four passes: every 8th from 0, every 8th from
    // 4, every 4th from 2, every 2nd from 1.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes && frame.Width > 0; ++pass)
        for (int y = frame.Interlace ? kStart[pass] : 0; y < frame.Height; y += frame.Interlace ? kStep[pass] : 1) {
            GifPixelType* row = picture.indices.data() + static_cast<std::size_t>(frame.Top + y) * picture.width + frame.Left;
            if (DGifGetLine(gif.get(), row, frame.Width) == GIF_ERROR)
                throwGifError(gif->Error);
        }
    return picture;
}

RgbImage decodeGif(ByteSpan bytes)
{
    const PalettedPicture picture = decodePalettedGif(bytes);
    RgbImage image(picture.width, picture.height);
    std::uint32_t* out = image.data();
    for (std::size_t i = 0; i < picture.indices.size(); ++i)
        out[i] = picture.colours[picture.indices[i]];
    return image;
}

ImageType pictureType(ByteSpan bytes, ImageType named)
{
    ImageType type = named;
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0)
        type = ImageType::Png;
    else if (isGif(bytes))
        type = ImageType::Gif;
    else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        type = ImageType::Bmp;
    else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        type = ImageType::Jpeg;
    if (type == ImageType::Jpeg)
        throw ConvertError("a JPEG picture: JPEG is lossy, its pixels are not the ones drawn "
                           "(save the picture as PNG, GIF or BMP)");
    return type;
}

std::optional<std::pair<std::int64_t, std::int64_t>> imageHeaderSize(ByteSpan bytes, ImageType type)
{
    type = pictureType(bytes, type);
    if (type == ImageType::Gif) {
        if (bytes.size() < 10)
            return std::nullopt;
        return std::pair<std::int64_t, std::int64_t>{le16(bytes, 6), le16(bytes, 8)};
    }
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

RgbImage decodeImage(ByteSpan bytes, ImageType type)
{
    switch (pictureType(bytes, type)) {
    case ImageType::Png:
        return decodePng(bytes);
    case ImageType::Gif:
        return decodeGif(bytes);
    case ImageType::Bmp:
    case ImageType::Jpeg:
        break;
    }
    return decodeBmp(bytes);
}

Bytes encodeImage(const RgbImage& image, ImageType type)
{
    if (type == ImageType::Gif || type == ImageType::Jpeg)
        throw ConvertError("pictures are written as PNG or BMP");
    return type == ImageType::Png ? encodePng(image) : encodeBmp(image);
}

namespace {

// The scale of a glyph sheet from its size, which must fit `scale` unless that is 0.
int sheetScale(const RgbImage& image, int scale)
{
    const int side = image.width();
    // The scale follows from the size: 384 x 384 gives 3. A given scale has to agree with it; with
    // 0, any multiple up to kMaxScale is taken.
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
    // The block's top-left pixel is what the others are compared with. In a four-colour view w is
    // 2 * scale and x counts pairs. Reads stay inside the picture because sheetScale has checked
    // it: the last cell ends at 128 * scale.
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

// The picture with its transparent pixels in the background's colour, so
// that a block half transparent, half background is one colour; the
// picture itself where it has none.
const RgbImage& transparentAs(const RgbImage& image, std::uint32_t background, RgbImage& storage)
{
    const std::size_t total = static_cast<std::size_t>(image.width()) * image.height();
    if (std::find(image.data(), image.data() + total, kTransparentPixel) == image.data() + total)
        return image;
    storage = image;
    std::replace(storage.data(), storage.data() + total, kTransparentPixel, background);
    return storage;
}

}  // namespace

Font readSheet(const RgbImage& given, const std::optional<GlyphColours>& colours, int scale)
{
    scale = sheetScale(given, scale);
    RgbImage storage;
    const RgbImage& image = colours ? transparentAs(given, packRgb(colours->bit0), storage) : given;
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
            if (colour != background && colour != foreground && colour != kTransparentPixel && ++strayCount <= 4)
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
        if (counts.contains(kTransparentPixel)) {
            // Transparent is the background whatever the counts; the other colour is set.
            background = kTransparentPixel;
            foreground = counts.size() == 2 ? std::prev(counts.end())->first : 0xFFFFFFFFu;
        }
        for (const auto& [colour, n] : counts) {
            if (colour == background || background == kTransparentPixel)
                continue;
            foreground = colour;
            if (n > counts.at(background))
                std::swap(foreground, background);
        }
    }

    Font font;
    // A transparent background is shown as the colour opposite the glyphs'.
    font.colours = GlyphColours{unpackRgb(background == kTransparentPixel ? foreground ^ 0x00FFFFFFu : background),
                                unpackRgb(foreground)};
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

Font readSheetInView(const RgbImage& given, const ViewColours& colours, int scale)
{
    scale = sheetScale(given, scale);
    RgbImage storage;
    const RgbImage& image = transparentAs(given, packRgb(colours.colour[0]), storage);
    // A sheet shows glyphs, never colour 4: colours 0..3 give the pair's value.
    try {
        requireDistinctColours(colours, 4);
    } catch (const PictureError& e) {
        throw ConvertError(e.what());
    }
    std::map<std::uint32_t, int> value;
    for (int v = 0; v < 4; ++v)
        value[packRgb(colours.colour[v])] = v;
    // A colour none of the four is named as such before any block is
    // judged: one stray pixel would otherwise make its block look broken.
    for (int y = 0; y < image.height(); ++y) {
        const std::uint32_t* row = image.row(y);
        for (int x = 0; x < image.width(); ++x)
            if (!value.contains(row[x]))
                throw ConvertError("colour " + colourText(unpackRgb(row[x])) + " at pixel (" + std::to_string(x) + "," +
                                   std::to_string(y) + ") is none of the four");
    }
    Font font;
    for (int n = 0; n < kGlyphCount; ++n) {
        const int left = scale * 8 * (n % 16), top = scale * 8 * (n / 16);
        for (int r = 0; r < 8; ++r) {
            std::uint8_t row = 0;
            for (int pair = 0; pair < 4; ++pair)
                row = withPair(row, pair, value.at(pixelColour(image, n, left, top, pair, r, 2 * scale, scale, "block")));
            font.glyphs[8 * n + r] = row;
        }
    }
    return font;
}

}  // namespace tilvero::convert
