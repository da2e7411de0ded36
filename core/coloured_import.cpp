#include "core/coloured_import.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "core/cpu_features.h"
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace tilvero {

namespace {

constexpr int kEntries = 16;
constexpr Cell kAllSet = ~Cell{0};

std::string colourText(Rgb c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

std::uint32_t distance2(Rgb a, Rgb b)
{
    const int r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b;
    return static_cast<std::uint32_t>(r * r + g * g + bl * bl);
}

std::span<const Rgb> paletteOf(CellColourModel model)
{
    const std::span<const Rgb> palette = cellPalette(model);
    if (palette.size() != kEntries)
        throw PictureError("the machine keeps no colour a cell");
    return palette;
}

// A picture colour's palette entry, or -1 when every entry is farther than
// the tolerance.
class PaletteReader {
public:
    PaletteReader(CellColourModel model, int tolerance)
        : model_(model),
          palette_(paletteOf(model)),
          limit_(static_cast<std::uint32_t>(std::max(tolerance, 0)) * static_cast<std::uint32_t>(std::max(tolerance, 0))),
          tolerance_(std::max(tolerance, 0))
    {
    }

    int entryOf(std::uint32_t pixel) const
    {
        if (pixel == kTransparentPixel)
            return 0;
        const int e = nearest(unpackRgb(pixel));
        return distance2(unpackRgb(pixel), palette_[e]) <= limit_ ? e : -1;
    }

    [[noreturn]] void refuse(std::size_t at, int width, std::uint32_t pixel) const
    {
        const Rgb c = unpackRgb(pixel);
        const Rgb near = palette_[nearest(c)];
        char away[32];
        std::snprintf(away, sizeof away, "%.1f", std::sqrt(static_cast<double>(distance2(c, near))));
        throw OffPaletteColour("pixel (" + std::to_string(at % static_cast<std::size_t>(width)) + "," +
                               std::to_string(at / static_cast<std::size_t>(width)) + ") is " + colourText(c) +
                               ", farther than " + std::to_string(tolerance_) + " from every colour of the " +
                               std::string(cellColourModelTitle(model_)) + " (the nearest, " + colourText(near) + ", is " +
                               away + " away)");
    }

private:
    int nearest(Rgb c) const
    {
        int best = 0;
        for (int e = 1; e < kEntries; ++e)
            if (distance2(c, palette_[e]) < distance2(c, palette_[best]))
                best = e;
        return best;
    }

    CellColourModel model_;
    std::span<const Rgb> palette_;
    std::uint32_t limit_;
    int tolerance_;
};

// out[i] = table[in[i]], and the bits of all that out holds.
std::uint8_t lookUpEach(const std::uint8_t* in, std::uint8_t* out, std::size_t n, const std::array<std::uint8_t, 256>& table)
{
    std::uint8_t all = 0;
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = table[in[i]];
        all |= out[i];
    }
    return all;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// A picture of at most 16 indices (most are: a four-bit PNG) looks up 32
// pixels at a time; another gives up at once, returning 0xFF.
__attribute__((target("avx2"))) std::uint8_t lookUpSixteen(const std::uint8_t* in, std::uint8_t* out, std::size_t n,
                                                           const std::array<std::uint8_t, 256>& table)
{
    const __m256i lut = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
    const __m256i high = _mm256_set1_epi8(static_cast<char>(0xF0));
    __m256i all = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        if (!_mm256_testz_si256(v, high))
            return 0xFF;
        const __m256i e = _mm256_shuffle_epi8(lut, v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), e);
        all = _mm256_or_si256(all, e);
    }
    alignas(32) std::uint8_t bytes[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), all);
    std::uint8_t folded = 0;
    for (const std::uint8_t b : bytes)
        folded |= b;
    for (; i < n; ++i) {
        if (in[i] >= 16)
            return 0xFF;
        out[i] = table[in[i]];
        folded |= out[i];
    }
    return folded;
}
#endif

std::uint8_t lookUp(const std::uint8_t* in, std::uint8_t* out, std::size_t n, const std::array<std::uint8_t, 256>& table)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx2 = cpuHasAvx2();
    // 0xFF: more than 16 indices, or one too far, which the plain loop finds.
    if (const std::uint8_t all = avx2 ? lookUpSixteen(in, out, n, table) : 0xFF; all != 0xFF)
        return all;
#endif
    return lookUpEach(in, out, n, table);
}

}  // namespace

IndexedPicture paletteIndexes(const RgbImage& image, CellColourModel model, int tolerance)
{
    const PaletteReader reader(model, tolerance);
    IndexedPicture out{image.width(), image.height(), {}};
    const std::size_t total = static_cast<std::size_t>(out.width) * out.height;
    out.pixels.resize(total);
    // A screen has few colours and long runs of one: each colour is looked
    // up once, a run at no cost.
    std::unordered_map<std::uint32_t, int> known;
    const std::uint32_t* p = image.data();
    std::uint32_t last = 0;
    int entry = -2;
    for (std::size_t i = 0; i < total; ++i) {
        if (p[i] != last || entry == -2) {
            last = p[i];
            const auto [it, added] = known.try_emplace(last, 0);
            if (added)
                it->second = reader.entryOf(last);
            entry = it->second;
            if (entry < 0)
                reader.refuse(i, out.width, last);
        }
        out.pixels[i] = static_cast<std::uint8_t>(entry);
    }
    return out;
}

IndexedPicture paletteIndexes(const PalettedPicture& picture, CellColourModel model, int tolerance)
{
    const PaletteReader reader(model, tolerance);
    // Every index's entry, 0xFF for one too far: only a pixel of it is a
    // fault. Then one table lookup a pixel, the faults gathered as they go.
    std::array<std::uint8_t, 256> entry{};
    for (int i = 0; i < 256; ++i) {
        const int e = reader.entryOf(picture.colours[i]);
        entry[i] = static_cast<std::uint8_t>(e < 0 ? 0xFF : e);
    }
    IndexedPicture out{picture.width, picture.height, std::vector<std::uint8_t>(picture.indices.size())};
    const std::uint8_t faults = lookUp(picture.indices.data(), out.pixels.data(), out.pixels.size(), entry);
    if (faults & 0x80) {
        const std::uint8_t* in = picture.indices.data();
        const auto at = std::find(out.pixels.begin(), out.pixels.end(), 0xFF) - out.pixels.begin();
        reader.refuse(static_cast<std::size_t>(at), picture.width, picture.colours[in[at]]);
    }
    return out;
}

CellColoursRefused::CellColoursRefused(int cellColumn, int cellRow, const std::string& why)
    : PictureError("cell (" + std::to_string(cellColumn) + "," + std::to_string(cellRow) + ") has " + why),
      column(cellColumn),
      row(cellRow)
{
}

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;

// 0x80 in each byte of x that is zero.
constexpr std::uint64_t zeroBytes(std::uint64_t x)
{
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
    return ~(((x & low7) + low7) | x | low7);
}

// The entries of two pixels, the second's in the high nibble.
constexpr std::array<std::uint16_t, 256> kPairSets = [] {
    std::array<std::uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<std::uint16_t>(1u << (i & 15) | 1u << (i >> 4));
    return t;
}();

// One cell of the picture: its 64 pixels' entries row by row (a row's
// eight in one word, the leftmost in its lowest byte) and which entries
// it has.
struct CellPixels {
    std::array<std::uint64_t, 8> row{};
    std::uint16_t set = 0;
    bool inPairs = true;  // pixels 2p and 2p+1 of every row one colour

    int entry(int i) const { return static_cast<int>((row[i / 8] >> (8 * (i % 8))) & 0xFF); }
    // The cell's pixels of an entry, as glyph bits: each row's bytes that
    // are e, their high bits gathered leftmost first.
    Cell maskOf(int e) const
    {
        Cell m = 0;
        for (int y = 0; y < 8; ++y) {
            const std::uint64_t same = (zeroBytes(row[y] ^ (kEveryByte * static_cast<std::uint64_t>(e))) >> 7) & kEveryByte;
            m |= ((same * 0x8040201008040201u) >> 56) << (8 * y);
        }
        return m;
    }
    int count(int e) const { return std::popcount(maskOf(e)); }
    static int bitOf(int i) { return 8 * (i / 8) + 7 - i % 8; }
};

// A cell's colours as the machine draws it.
struct Pick {
    Cell bits = 0;
    std::uint8_t colour = 0;
    bool pairs = false;
    bool invertible = false;
    std::uint8_t invertedColour = 0;
};

int lowestEntry(std::uint16_t set) { return std::countr_zero(set); }
bool oneEntry(std::uint16_t set) { return set && !(set & (set - 1)); }
std::uint16_t bit(int e) { return static_cast<std::uint16_t>(1u << e); }

// The colour of an empty cell's unseen ink: white on black, else black.
int fillerFor(CellColourModel model, int paper)
{
    const bool black = paper == 0 || (model == CellColourModel::Spectrum && paper == 8);
    return black ? (model == CellColourModel::C64 ? 1 : 7) : 0;
}

// ---- The C64 -------------------------------------------------------------

struct C64Shared {
    int b, c1, c2;
};

// A cell in $D021 and at most one colour of its own (in the multicolour
// view one of 0..7, which colour RAM keeps a hi-res cell to there).
bool c64ShowsHiRes(std::uint16_t set, CharView view, int b)
{
    const std::uint16_t rest = set & ~bit(b);
    return !rest || (oneEntry(rest) && (view == CharView::HiRes || lowestEntry(rest) < 8));
}

bool c64ShowsMulticolour(std::uint16_t set, bool inPairs, const C64Shared& s)
{
    const std::uint16_t rest = set & ~(bit(s.b) | bit(s.c1) | bit(s.c2));
    return inPairs && (!rest || (oneEntry(rest) && lowestEntry(rest) < 8));
}

bool c64Shows(std::uint16_t set, bool inPairs, CharView view, const C64Shared& s)
{
    return c64ShowsHiRes(set, view, s.b) || (view == CharView::C64Multicolour && c64ShowsMulticolour(set, inPairs, s));
}

// A multicolour cell's pairs for its pixels (in pairs): $D021 00, $D022
// 01, $D023 10, its own colour 11, the lowest where shared colours repeat.
// A pair's right pixel is its low bit.
Cell c64Pairs(const CellPixels& c, const C64Shared& s, int own)
{
    constexpr Cell kRight = 0x5555555555555555u;
    const Cell m1 = s.c1 != s.b ? c.maskOf(s.c1) : 0;
    const Cell m2 = s.c2 != s.b && s.c2 != s.c1 ? c.maskOf(s.c2) : 0;
    const Cell m3 = own != s.b && own != s.c1 && own != s.c2 ? c.maskOf(own) : 0;
    return (m1 & kRight) | (m2 & ~kRight) | m3;
}

Pick c64Pick(const CellPixels& c, CharView view, const C64Shared& s)
{
    Pick p;
    if (c64ShowsHiRes(c.set, view, s.b)) {
        const std::uint16_t rest = c.set & ~bit(s.b);
        if (!rest) {
            p.colour = static_cast<std::uint8_t>(fillerFor(CellColourModel::C64, s.b));
        } else {
            p.colour = static_cast<std::uint8_t>(lowestEntry(rest));
            p.bits = c.maskOf(lowestEntry(rest));
        }
        return p;
    }
    const std::uint16_t rest = c.set & ~(bit(s.b) | bit(s.c1) | bit(s.c2));
    const int own = rest ? lowestEntry(rest) : 0;
    p.pairs = true;
    p.colour = static_cast<std::uint8_t>(8 | own);
    p.bits = c64Pairs(c, s, own);
    return p;
}

// ---- Colours of least error ----------------------------------------------

// Pixels wrong, then how far off they are: what the fit makes small.
struct Cost {
    std::uint32_t wrong = 0;
    std::uint64_t far = 0;
    bool operator<(const Cost& o) const { return wrong != o.wrong ? wrong < o.wrong : far < o.far; }
};

// The cost of a pixel of entry e drawn in entry d.
Cost pixelCost(std::span<const Rgb> palette, int e, int d)
{
    const std::uint32_t far = distance2(palette[e], palette[d]);
    return {far != 0, far};
}

// A hi-res cell drawn in two colours: each pixel in the one nearer its
// own (paper on a tie); set bits the ink's.
Cost twoColourCost(const CellPixels& c, std::span<const Rgb> palette, int paper, int ink, Cell* bits)
{
    Cost total;
    Cell set = 0;
    for (int e = 0; e < kEntries; ++e) {
        if (!(c.set & (1u << e)))
            continue;
        const Cell mask = c.maskOf(e);
        const auto count = static_cast<std::uint32_t>(std::popcount(mask));
        const Cost toPaper = pixelCost(palette, e, paper), toInk = pixelCost(palette, e, ink);
        const bool inInk = toInk < toPaper;
        const Cost& cost = inInk ? toInk : toPaper;
        total.wrong += cost.wrong * count;
        total.far += cost.far * count;
        if (inInk)
            set |= mask;
    }
    if (bits)
        *bits = set;
    return total;
}

// A multicolour cell: each wide pixel the value of least cost for its two
// pixels, the lowest value on a tie.
Cost fourColourCost(const CellPixels& c, std::span<const Rgb> palette, const std::array<int, 4>& colour, Cell* bits)
{
    Cost total;
    Cell pairs = 0;
    for (int i = 0; i < 64; i += 2) {
        int value = 0;
        Cost best;
        for (int v = 0; v < 4; ++v) {
            const Cost a = pixelCost(palette, c.entry(i), colour[v]), b = pixelCost(palette, c.entry(i + 1), colour[v]);
            const Cost sum{a.wrong + b.wrong, a.far + b.far};
            if (v == 0 || sum < best) {
                best = sum;
                value = v;
            }
        }
        total.wrong += best.wrong;
        total.far += best.far;
        pairs |= Cell(value) << CellPixels::bitOf(i + 1);
    }
    if (bits)
        *bits = pairs;
    return total;
}

Pick c64FitPick(const CellPixels& c, std::span<const Rgb> palette, CharView view, const C64Shared& s,
                std::uint32_t& wrong)
{
    Pick best;
    Cost lowest{UINT32_MAX, 0};
    const int inks = view == CharView::HiRes ? kEntries : 8;
    for (int ink = 0; ink < inks; ++ink) {
        Cell bits;
        const Cost cost = twoColourCost(c, palette, s.b, ink, &bits);
        if (cost < lowest) {
            lowest = cost;
            best = {bits, static_cast<std::uint8_t>(ink)};
        }
    }
    if (view == CharView::C64Multicolour)
        for (int own = 0; own < 8; ++own) {
            Cell bits;
            const Cost cost = fourColourCost(c, palette, {s.b, s.c1, s.c2, own}, &bits);
            if (cost < lowest) {
                lowest = cost;
                best = {bits, static_cast<std::uint8_t>(8 | own), true};
            }
        }
    wrong = lowest.wrong;
    return best;
}

// ---- Two colours either way round (ZX Spectrum, PC) -----------------------

// A cell's two colours before it is known which is the ink: set bits where
// colour b is.
struct TwoColours {
    int a = 0, b = 0;
    Cell bMask = 0;
};

// The Spectrum's black is one colour at either brightness.
int spectrumLevel(int e) { return (e & 7) == 0 ? -1 : e >> 3; }

bool pairShows(CellColourModel model, int a, int b)
{
    if (model == CellColourModel::Spectrum) {
        const int la = spectrumLevel(a), lb = spectrumLevel(b);
        return la < 0 || lb < 0 || la == lb;
    }
    return a < 8 || b < 8;  // the PC's background is one of 0..7
}

bool canBePaper(CellColourModel model, int e) { return model == CellColourModel::Spectrum || e < 8; }

std::uint8_t byteOf(CellColourModel model, int ink, int paper)
{
    CellColourParts parts;
    parts.ink = model == CellColourModel::Spectrum ? ink & 7 : ink;
    parts.paper = paper & 7;
    parts.bright = model == CellColourModel::Spectrum && (spectrumLevel(ink) == 1 || spectrumLevel(paper) == 1);
    return cellColourOf(model, parts);
}

TwoColours fitTwoColours(CellColourModel model, const CellPixels& c, std::span<const Rgb> palette, std::uint32_t& wrong)
{
    TwoColours best;
    Cost lowest{UINT32_MAX, 0};
    for (int a = 0; a < kEntries; ++a)
        for (int b = a; b < kEntries; ++b) {
            if (!pairShows(model, a, b) || (model == CellColourModel::Spectrum && (a == 8 || b == 8)))
                continue;
            Cell bits;
            const Cost cost = twoColourCost(c, palette, a, b, &bits);
            if (cost < lowest) {
                lowest = cost;
                best = {a, b, bits};
            }
        }
    wrong = lowest.wrong;
    if (best.a == best.b || !best.bMask) {
        best.b = best.a;
        best.bMask = 0;
    } else if (best.bMask == kAllSet) {
        best.a = best.b;
        best.bMask = 0;
    }
    return best;
}

// The picture's colours for each cell, as they are or of least error.
class Colourer {
public:
    Colourer(const CellColouring& how, std::span<const Rgb> palette) : how_(how), palette_(palette) {}

    // The machine's shared colours: named, or the ones that show the most
    // cells, of those the most common.
    C64Shared shared(const std::vector<CellPixels>& cells) const;
    // Spectrum or PC: the two colours of a cell that shows as drawn.
    bool showsAsDrawn(const CellPixels& c) const
    {
        const int n = std::popcount(c.set);
        if (n == 1)
            return true;
        if (n != 2)
            return false;
        const int a = lowestEntry(c.set), b = lowestEntry(c.set & ~bit(a));
        return pairShows(how_.model, a, b);
    }
    std::string why(const CellPixels& c, const C64Shared& s) const;

private:
    const CellColouring& how_;
    std::span<const Rgb> palette_;
};

C64Shared Colourer::shared(const std::vector<CellPixels>& cells) const
{
    const C64Shared named{how_.c64Shared[0] & 15, how_.c64Shared[1] & 15, how_.c64Shared[2] & 15};
    // Cells alike as far as the shared colours go, counted once.
    std::unordered_map<std::uint32_t, std::uint32_t> kinds;
    std::array<std::uint64_t, kEntries> inCells{}, pixels{};
    for (const CellPixels& c : cells) {
        ++kinds[c.set | std::uint32_t{c.inPairs} << 16];
        for (int e = 0; e < kEntries; ++e)
            if (c.set & (1u << e)) {
                ++inCells[e];
                pixels[e] += static_cast<std::uint64_t>(c.count(e));
            }
    }
    const auto failures = [&](const C64Shared& s, std::uint64_t stopAt) {
        std::uint64_t n = 0;
        for (const auto& [key, count] : kinds)
            if (!c64Shows(static_cast<std::uint16_t>(key), key >> 16, how_.view, s) && (n += count) > stopAt)
                break;
        return n;
    };
    if (how_.shared == CellColouring::Shared::Named ||
        (how_.shared == CellColouring::Shared::Preferred && failures(named, 0) == 0))
        return named;
    // The entries from the most common: in the most cells, then of the most
    // pixels, then the lowest.
    std::array<int, kEntries> order, rank;
    for (int e = 0; e < kEntries; ++e)
        order[e] = e;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        return inCells[x] != inCells[y] ? inCells[x] > inCells[y] : pixels[x] > pixels[y];
    });
    for (int r = 0; r < kEntries; ++r)
        rank[order[r]] = r;
    C64Shared best = named;
    std::uint64_t fewest = UINT64_MAX;
    std::array<int, 3> bestRanks{};
    const auto consider = [&](const C64Shared& s, std::array<int, 3> ranks) {
        const std::uint64_t n = failures(s, fewest);
        if (n < fewest || (n == fewest && ranks < bestRanks)) {
            fewest = n;
            best = s;
            bestRanks = ranks;
        }
    };
    // In order of rank: the first choice that shows every cell is the one.
    for (const int b : order) {
        if (how_.view == CharView::HiRes) {
            consider({b, named.c1, named.c2}, {rank[b], 0, 0});
        } else {
            for (int i = 0; i < kEntries && fewest; ++i)
                for (int j = i + 1; j < kEntries && fewest; ++j) {
                    const int c1 = order[i], c2 = order[j];
                    if (c1 != b && c2 != b)
                        consider({b, c1, c2}, {rank[b], i, j});
                }
        }
        if (fewest == 0)
            break;
    }
    return best;
}

std::string Colourer::why(const CellPixels& c, const C64Shared& s) const
{
    std::string list;
    const int n = std::popcount(c.set);
    for (int e = 0, k = 0; e < kEntries; ++e)
        if (c.set & bit(e)) {
            list += (k == 0 ? "" : k + 1 == n ? " and " : ", ") + colourText(palette_[e]);
            ++k;
        }
    const auto slot = [&](const char* name, int e) { return std::string(name) + " " + colourText(palette_[e]); };
    switch (how_.model) {
    case CellColourModel::C64:
        if (how_.view == CharView::HiRes)
            return list + ": a C64 cell shows the background " + slot("$D021", s.b) + " and one colour of its own";
        if (c64ShowsMulticolour(c.set, true, s))
            return list + ", not in pairs of pixels as a multicolour cell draws them";
        return list + ": a C64 cell in multicolour shows " + slot("$D021", s.b) +
               " and one of colours 0 to 7, or, its pixels in pairs, $D021, " + slot("$D022", s.c1) + ", " +
               slot("$D023", s.c2) + " and one of colours 0 to 7";
    case CellColourModel::Spectrum:
        if (n > 2)
            return list + ": a ZX Spectrum cell shows two, its ink and its paper";
        return list + ": a ZX Spectrum cell's ink and paper are both bright or both not";
    case CellColourModel::Pc:
        if (n > 2)
            return list + ": a PC cell shows two, its foreground and its background";
        return list + ": a PC cell's background is one of colours 0 to 7, so two of 8 to 15 cannot share it";
    case CellColourModel::None: break;
    }
    return list;
}

// The way round of a cell of two colours either of which can be the paper:
// the paper its more frequent colour, the top-left pixel's on a tie.
Cell paperMost(const TwoColours& t)
{
    const int inB = std::popcount(t.bMask);
    const bool bIsPaper = inB > 32 || (inB == 32 && (t.bMask >> CellPixels::bitOf(0)) & 1);
    return bIsPaper ? ~t.bMask : t.bMask;
}

}  // namespace

ColouredCells colourCells(IndexedPicture picture, const CellColouring& how)
{
    const std::span<const Rgb> palette = paletteOf(how.model);
    if (how.view != CharView::HiRes && !(how.view == CharView::C64Multicolour && how.model == CellColourModel::C64))
        throw PictureError("the view shows no cell colours of the " + std::string(cellColourModelTitle(how.model)));
    ColouredCells out;
    out.model = how.model;
    out.view = how.view;
    int scale = how.scale;
    out.pixels = unscaledPicture(std::move(picture), scale);
    const int width = out.pixels.width;
    // The Spectrum's bright black is its black: one entry, 0.
    const bool brightBlack = how.model == CellColourModel::Spectrum;

    CellGrid& grid = out.grid;
    grid.columns = width / 8;
    grid.rows = out.pixels.height / 8;
    grid.scale = scale;
    const std::size_t n = static_cast<std::size_t>(grid.columns) * grid.rows;
    std::vector<CellPixels> cells(n);
    for (std::size_t k = 0; k < n; ++k) {
        CellPixels& c = cells[k];
        const std::size_t x0 = k % grid.columns * 8, y0 = k / grid.columns * 8;
        std::uint64_t high = 0, unpaired = 0;
        for (int y = 0; y < 8; ++y) {
            std::uint64_t row;
            std::memcpy(&row, out.pixels.pixels.data() + (y0 + y) * width + x0, 8);
            high |= row;
            if (brightBlack)
                row ^= (zeroBytes(row ^ (8 * kEveryByte)) >> 4);  // 8 to 0
            unpaired |= (row ^ (row >> 8)) & 0x00FF00FF00FF00FFu;
            c.row[y] = row;
            // Two pixels a lookup: bytes 0, 2, 4, 6 of pairs each hold two entries.
            const std::uint64_t pairs = (row & 0x000F000F000F000Fu) | ((row >> 4) & 0x00F000F000F000F0u);
            c.set |= static_cast<std::uint16_t>(kPairSets[pairs & 0xFF] | kPairSets[(pairs >> 16) & 0xFF] |
                                                kPairSets[(pairs >> 32) & 0xFF] | kPairSets[(pairs >> 48) & 0xFF]);
        }
        c.inPairs = unpaired == 0;
        if (high & 0xF0F0F0F0F0F0F0F0u)
            for (int i = 0; i < 64; ++i)
                if (const std::uint8_t v = out.pixels.pixels[(y0 + i / 8) * width + x0 + i % 8]; v >= kEntries)
                    throw PictureError("pixel (" + std::to_string(x0 + i % 8) + "," + std::to_string(y0 + i / 8) +
                                       ") is entry " + std::to_string(v) + ", past the palette's 16");
    }

    const Colourer colourer(how, palette);
    grid.cells.resize(n);
    out.colours.resize(n);
    out.invertible.assign(n, 0);
    out.invertedColours.assign(n, 0);
    const auto refuse = [&](std::size_t k, const C64Shared& s) {
        throw CellColoursRefused(static_cast<int>(k % grid.columns), static_cast<int>(k / grid.columns),
                                 colourer.why(cells[k], s));
    };

    if (how.model == CellColourModel::C64) {
        const C64Shared s = colourer.shared(cells);
        out.c64Shared = how.c64Shared;
        out.c64Shared[0] = static_cast<std::uint8_t>(s.b);
        if (how.view == CharView::C64Multicolour) {
            out.c64Shared[1] = static_cast<std::uint8_t>(s.c1);
            out.c64Shared[2] = static_cast<std::uint8_t>(s.c2);
            grid.pairCells.assign(n, 0);
        }
        for (std::size_t k = 0; k < n; ++k) {
            const bool shows = c64Shows(cells[k].set, cells[k].inPairs, how.view, s);
            if (!shows && !how.fit)
                refuse(k, s);
            std::uint32_t wrong = 0;
            const Pick p = shows ? c64Pick(cells[k], how.view, s) : c64FitPick(cells[k], palette, how.view, s, wrong);
            grid.cells[k] = p.bits;
            out.colours[k] = p.colour;
            if (p.pairs)
                grid.pairCells[k] = 1;
            out.recolouredCells += !shows;
            out.colourError += wrong;
        }
    } else {
        // Each cell's two colours, as drawn or of least error.
        std::vector<TwoColours> two(n);
        for (std::size_t k = 0; k < n; ++k) {
            const CellPixels& c = cells[k];
            if (colourer.showsAsDrawn(c)) {
                const int a = lowestEntry(c.set), b = lowestEntry(c.set & ~bit(a) ? c.set & ~bit(a) : c.set);
                two[k] = {a, b, a == b ? 0 : c.maskOf(b)};
                continue;
            }
            if (!how.fit)
                refuse(k, {});
            std::uint32_t wrong = 0;
            two[k] = fitTwoColours(how.model, c, palette, wrong);
            ++out.recolouredCells;
            out.colourError += wrong;
        }
        // Which colour is the ink. A cell of one colour is the empty glyph
        // in it, or the full one where it cannot be the paper; a cell whose
        // colours can be the paper only one way round is drawn so. The
        // others take the way round whose glyph such a cell has, else the
        // more frequent colour as paper (which gives a shape and its
        // inverse one glyph).
        std::vector<std::uint8_t> free(n, 0);
        std::vector<Cell> fixedGlyphs;
        for (std::size_t k = 0; k < n; ++k) {
            const TwoColours& t = two[k];
            if (t.a == t.b) {
                const int c = t.a, filler = fillerFor(how.model, c);
                if (canBePaper(how.model, c)) {
                    grid.cells[k] = 0;
                    out.colours[k] = byteOf(how.model, filler, c);
                    out.invertible[k] = 1;
                    out.invertedColours[k] = byteOf(how.model, c, filler);
                } else {
                    grid.cells[k] = kAllSet;
                    out.colours[k] = byteOf(how.model, c, 0);
                }
            } else if (canBePaper(how.model, t.a) && canBePaper(how.model, t.b)) {
                free[k] = 1;
                continue;
            } else {
                // a is the paper (the PC's b is of 8..15 here, the higher entry).
                grid.cells[k] = t.bMask;
                out.colours[k] = byteOf(how.model, t.b, t.a);
            }
            fixedGlyphs.push_back(grid.cells[k]);
        }
        std::sort(fixedGlyphs.begin(), fixedGlyphs.end());
        fixedGlyphs.erase(std::unique(fixedGlyphs.begin(), fixedGlyphs.end()), fixedGlyphs.end());
        const auto fixed = [&](Cell g) { return std::binary_search(fixedGlyphs.begin(), fixedGlyphs.end(), g); };
        for (std::size_t k = 0; k < n; ++k) {
            if (!free[k])
                continue;
            const TwoColours& t = two[k];
            Cell glyph = paperMost(t);
            if (!fixed(glyph) && fixed(~glyph))
                glyph = ~glyph;
            const bool bIsInk = glyph == t.bMask;
            const int ink = bIsInk ? t.b : t.a, paper = bIsInk ? t.a : t.b;
            grid.cells[k] = glyph;
            out.colours[k] = byteOf(how.model, ink, paper);
            out.invertible[k] = 1;
            out.invertedColours[k] = byteOf(how.model, paper, ink);
        }
    }
    return out;
}

std::uint64_t colouredError(const ColouredCells& cells, const CharsetBuffer& charset,
                            std::span<const std::uint8_t> codes, std::span<const std::uint8_t> colours)
{
    const std::span<const Rgb> palette = paletteOf(cells.model);
    const int columns = cells.grid.columns;
    const std::size_t n = static_cast<std::size_t>(columns) * cells.grid.rows;
    std::uint64_t error = 0;
    for (std::size_t k = 0; k < n && k < codes.size() && k < colours.size(); ++k) {
        const CellLook look = cellLook(cells.model, cells.view, colours[k], cells.c64Shared);
        const CharView seen = look.pairs ? CharView::C64Multicolour : CharView::HiRes;
        const std::uint8_t* glyph = &charset[8 * std::size_t{codes[k]}];
        const std::size_t x0 = k % columns * 8, y0 = k / columns * 8;
        for (int y = 0; y < 8; ++y) {
            const std::uint8_t* row = cells.pixels.pixels.data() + (y0 + y) * cells.pixels.width + x0;
            for (int x = 0; x < 8; ++x)
                error += look.colour[pixelValue(seen, glyph[y], x)] != palette[row[x]];
        }
    }
    return error;
}

Screen ColouredImport::screen() const
{
    Screen s;
    s.columns = picture.columns;
    s.rows = picture.rows;
    s.charset = picture.charset;
    s.codes = picture.codes;
    s.colours = colours;
    s.model = model;
    s.c64Shared = c64Shared;
    s.c64Multicolour = view == CharView::C64Multicolour;
    return s;
}

namespace {

ColouredImport finished(const ColouredCells& cells, PictureImport im, bool exact)
{
    ColouredImport out;
    out.colours = cells.colours;
    out.c64Shared = cells.c64Shared;
    out.model = cells.model;
    out.view = cells.view;
    // Every cell drawn as its colours were chosen: only they leave pixels wrong.
    im.error = exact ? cells.colourError : colouredError(cells, im.charset, im.codes, out.colours);
    out.picture = std::move(im);
    return out;
}

}  // namespace

ColouredImport importColouredExact(const ColouredCells& cells, int first, int budget)
{
    return finished(cells, importExact(cells.grid, first, budget), true);
}

ColouredImport importColouredFitted(const ColouredCells& cells, int first, int budget)
{
    PictureImport fitted = importFitted(cells.grid, first, budget);
    if (fitted.mergedCells == 0)
        return finished(cells, std::move(fitted), true);
    // The fit makes the cells' glyph bits near; the pixels of colours no
    // choice shows are wrong whatever their bits, so the most used glyphs
    // kept may still show more right.
    ColouredImport out = finished(cells, std::move(fitted), false);
    ColouredImport baseline = finished(cells, importMostUsed(cells.grid, first, budget), false);
    return baseline.picture.error < out.picture.error ? baseline : out;
}

ColouredImport importColouredMatched(const ColouredCells& cells, const CharsetBuffer& font, bool inverse)
{
    // With inverse, codes 128..255 show the inverses of glyphs 0..127.
    CharsetBuffer shown = font;
    if (inverse)
        for (int i = 0; i < kCharsetBytes / 2; ++i)
            shown[kCharsetBytes / 2 + i] = static_cast<std::uint8_t>(~font[i]);
    PictureImport im = importMatched(cells.grid, font, inverse);
    ColouredImport out = finished(cells, im, true);
    if (std::find(cells.invertible.begin(), cells.invertible.end(), 1) != cells.invertible.end()) {
        // The same cells inverted, their colours traded: each cell drawn the
        // way round that shows more of it right, as it is on a tie.
        CellGrid inverted = cells.grid;
        for (std::size_t k = 0; k < inverted.cells.size(); ++k)
            if (cells.invertible[k])
                inverted.cells[k] = ~inverted.cells[k];
        const PictureImport other = importMatched(inverted, font, inverse);
        const std::span<const Rgb> palette = paletteOf(cells.model);
        const auto cellError = [&](std::size_t k, std::uint8_t code, std::uint8_t colour) {
            const CellLook look = cellLook(cells.model, cells.view, colour, cells.c64Shared);
            const std::size_t x0 = k % im.columns * 8, y0 = k / im.columns * 8;
            std::uint32_t wrong = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    wrong += look.colour[pixelValue(CharView::HiRes, shown[8 * std::size_t{code} + y], x)] !=
                             palette[cells.pixels.pixels[(y0 + y) * cells.pixels.width + x0 + x]];
            return wrong;
        };
        for (std::size_t k = 0; k < im.codes.size(); ++k)
            if (cells.invertible[k] && cellError(k, other.codes[k], cells.invertedColours[k]) <
                                           cellError(k, im.codes[k], out.colours[k])) {
                out.picture.codes[k] = other.codes[k];
                out.colours[k] = cells.invertedColours[k];
            }
        std::array<bool, kGlyphCount> used{};
        for (const std::uint8_t code : out.picture.codes)
            used[code] = true;
        out.picture.glyphs = static_cast<int>(std::count(used.begin(), used.end(), true));
    }
    out.picture.error = colouredError(cells, shown, out.picture.codes, out.colours);
    return out;
}

}  // namespace tilvero
