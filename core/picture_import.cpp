#include "core/picture_import.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <unordered_map>

#include "core/cpu_features.h"
#include "core/map_ops.h"
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace tilvero {

namespace {

constexpr int kCellPixels = 8;
constexpr Cell kLowBits = 0x5555555555555555u;

std::string sizeText(std::int64_t w, std::int64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// The pairs of x that are not 00, each as its low bit: where two four-colour
// cells differ, x being their XOR.
constexpr Cell nonZeroPairs(Cell x) { return (x | x >> 1) & kLowBits; }
// The pairs 11 of a cell, each as its low bit.
constexpr Cell pairs11(Cell c) { return c & c >> 1 & kLowBits; }

constexpr bool countsPairs(CellMode mode) { return mode != CellMode::HiRes; }

// In a grid of both kinds of C64 cell the pixels are narrow: a multicolour
// cell's pair that differs is two of them.
constexpr std::uint32_t mixedCost(Cell x, bool pairs)
{
    return static_cast<std::uint32_t>(pairs ? 2 * std::popcount(nonZeroPairs(x)) : std::popcount(x));
}

// The nearest of k candidates for each of n cells (ties to the lowest
// index), and its distance: what the fit and the match spend their time on,
// 64-bit XOR and popcount. The distance above the index in one key, whose
// minimum is the nearest candidate with the lowest index, found without a
// branch.
CellSearch cellSearch = CellSearch::Widest;

template <typename Count>
void nearestWith(const Cell* cells, std::size_t n, const Cell* candidates, std::size_t k, std::uint32_t* best,
                 std::uint32_t* distance, Count count)
{
    // Four minimums side by side, so that no one chain of comparisons
    // holds the loop up.
    for (std::size_t i = 0; i < n; ++i) {
        const Cell c = cells[i];
        std::uint32_t key[4] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
        std::size_t j = 0;
        for (; j + 4 <= k; j += 4)
            for (std::size_t u = 0; u < 4; ++u)
                key[u] = std::min(key[u], static_cast<std::uint32_t>(count(c ^ candidates[j + u])) << 24 |
                                              static_cast<std::uint32_t>(j + u));
        for (; j < k; ++j)
            key[0] = std::min(key[0], static_cast<std::uint32_t>(count(c ^ candidates[j])) << 24 | static_cast<std::uint32_t>(j));
        const std::uint32_t lowest = std::min(std::min(key[0], key[1]), std::min(key[2], key[3]));
        best[i] = lowest & 0xFFFFFFu;
        distance[i] = lowest >> 24;
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
template <bool Pairs>
__attribute__((target("popcnt"))) void nearestPopcnt(const Cell* cells, std::size_t n, const Cell* candidates,
                                                     std::size_t k, std::uint32_t* best, std::uint32_t* distance)
{
    nearestWith(cells, n, candidates, k, best, distance,
                [](Cell v) { return __builtin_popcountll(Pairs ? nonZeroPairs(v) : v); });
}

// The keys of four candidates for cell c: each lane's count from a table of
// the sixteen nibbles (its bits, or its two pairs that are not 00), the
// distance above the index.
template <bool Pairs>
__attribute__((target("avx2"))) inline __m256i keysOf(__m256i c, const Cell* group, __m256i index)
{
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i counts16 =
        Pairs ? _mm256_setr_epi8(0, 1, 1, 1, 1, 2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 0, 1, 1, 1, 1, 2, 2, 2, 1, 2, 2, 2, 1, 2,
                                 2, 2)
              : _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3,
                                 3, 4);
    const __m256i x = _mm256_xor_si256(c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group)));
    const __m256i counts = _mm256_add_epi8(_mm256_shuffle_epi8(counts16, _mm256_and_si256(x, nibble)),
                                           _mm256_shuffle_epi8(counts16, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble)));
    return _mm256_or_si256(_mm256_slli_epi64(_mm256_sad_epu8(counts, _mm256_setzero_si256()), 32), index);
}

__attribute__((target("avx2"))) inline __m256i lowerKeys(__m256i a, __m256i b)
{
    return _mm256_blendv_epi8(a, b, _mm256_cmpgt_epi64(a, b));
}

// The same search with AVX2, eight candidates at a time in two groups of
// four lanes, the lowest key kept in each lane.
template <bool Pairs>
__attribute__((target("avx2,popcnt"))) void nearestAvx2(const Cell* cells, std::size_t n, const Cell* candidates,
                                                          std::size_t k, std::uint32_t* best, std::uint32_t* distance)
{
    const __m256i eight = _mm256_set1_epi64x(8);
    const std::size_t whole = k / 8 * 8;
    for (std::size_t i = 0; i < n; ++i) {
        const __m256i c = _mm256_set1_epi64x(static_cast<long long>(cells[i]));
        __m256i lowA = _mm256_set1_epi64x(INT64_MAX), lowB = lowA;
        __m256i indexA = _mm256_setr_epi64x(0, 1, 2, 3), indexB = _mm256_setr_epi64x(4, 5, 6, 7);
        for (std::size_t j = 0; j < whole; j += 8) {
            lowA = lowerKeys(lowA, keysOf<Pairs>(c, candidates + j, indexA));
            lowB = lowerKeys(lowB, keysOf<Pairs>(c, candidates + j + 4, indexB));
            indexA = _mm256_add_epi64(indexA, eight);
            indexB = _mm256_add_epi64(indexB, eight);
        }
        alignas(32) std::int64_t keys[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(keys), lowA);
        _mm256_store_si256(reinterpret_cast<__m256i*>(keys + 4), lowB);
        std::int64_t key = *std::min_element(keys, keys + 8);
        for (std::size_t j = whole; j < k; ++j) {
            const Cell x = cells[i] ^ candidates[j];
            key = std::min(key, static_cast<std::int64_t>(__builtin_popcountll(Pairs ? nonZeroPairs(x) : x)) << 32 |
                                    static_cast<std::int64_t>(j));
        }
        best[i] = static_cast<std::uint32_t>(key & 0xFFFFFFFF);
        distance[i] = static_cast<std::uint32_t>(key >> 32);
    }
}
#endif

template <bool Pairs>
void nearestCounting(const std::vector<Cell>& cells, const std::vector<Cell>& candidates,
                     std::vector<std::uint32_t>& best, std::vector<std::uint32_t>& distance)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool hasPopcnt = cpuHasPopcnt();
    static const bool hasAvx2 = cpuHasAvx2();
    if (hasPopcnt && hasAvx2 && cellSearch == CellSearch::Widest) {
        nearestAvx2<Pairs>(cells.data(), cells.size(), candidates.data(), candidates.size(), best.data(),
                           distance.data());
        return;
    }
    if (hasPopcnt) {
        nearestPopcnt<Pairs>(cells.data(), cells.size(), candidates.data(), candidates.size(), best.data(),
                             distance.data());
        return;
    }
#endif
    nearestWith(cells.data(), cells.size(), candidates.data(), candidates.size(), best.data(), distance.data(),
                [](Cell v) { return std::popcount(Pairs ? nonZeroPairs(v) : v); });
}

// The pixels wrong where an ANTIC cell is shown with glyph by the code that
// shows pair 11 in COLPF3 (high) or in COLPF2: its pixels of the 11 colour
// that code does not show stay wrong. colour4: the low bits of the cell's
// pairs of COLPF3.
std::uint32_t shownCost(Cell cell, Cell colour4, Cell glyph, bool high)
{
    const Cell unseen = high ? pairs11(cell) & ~colour4 : colour4;
    return static_cast<std::uint32_t>(std::popcount(nonZeroPairs(cell ^ glyph)) + std::popcount(unseen & pairs11(glyph)));
}

// The pixels wrong where distinct cell i is shown with glyph by its cheaper
// code. A cell in one 11 colour costs the pairs that differ (with its own
// code); one of both the pixels its code cannot show besides.
std::uint32_t drawCost(const DistinctCells& d, std::size_t i, Cell glyph)
{
    if (!d.mixed.empty() && d.mixed[i])
        return std::min(shownCost(d.cells[i], d.mixed[i], glyph, false), shownCost(d.cells[i], d.mixed[i], glyph, true));
    if (!d.pairCells.empty())
        return mixedCost(d.cells[i] ^ glyph, d.pairCells[i] != 0);
    return static_cast<std::uint32_t>(cellDistance(d.cells[i], glyph, d.mode));
}

// Whether grid cell k, shown with glyph, takes the code + 128 that shows
// COLPF3: where that is cheaper, the lower code on a tie.
bool drawnInColour4(const CellGrid& grid, const DistinctCells& d, std::size_t k, Cell glyph)
{
    const Cell four = grid.colour4.empty() ? 0 : grid.colour4[k] & kLowBits;
    if (!four)
        return false;
    const Cell cell = d.cells[d.of[k]];
    return shownCost(cell, four, glyph, true) < shownCost(cell, four, glyph, false);
}

void nearest(const DistinctCells& d, const std::vector<Cell>& candidates, std::vector<std::uint32_t>& best,
             std::vector<std::uint32_t>& distance)
{
    best.resize(d.cells.size());
    distance.resize(d.cells.size());
    if (candidates.empty())
        return;
    if (!d.pairCells.empty()) {
        // Each kind of cell searched with its own count, then put back in place.
        for (const bool pairs : {false, true}) {
            std::vector<Cell> cells;
            std::vector<std::size_t> at;
            for (std::size_t i = 0; i < d.cells.size(); ++i)
                if ((d.pairCells[i] != 0) == pairs) {
                    cells.push_back(d.cells[i]);
                    at.push_back(i);
                }
            std::vector<std::uint32_t> b(cells.size()), dist(cells.size());
            if (pairs)
                nearestCounting<true>(cells, candidates, b, dist);
            else
                nearestCounting<false>(cells, candidates, b, dist);
            for (std::size_t j = 0; j < at.size(); ++j) {
                best[at[j]] = b[j];
                distance[at[j]] = pairs ? 2 * dist[j] : dist[j];
            }
        }
        return;
    }
    if (countsPairs(d.mode))
        nearestCounting<true>(d.cells, candidates, best, distance);
    else
        nearestCounting<false>(d.cells, candidates, best, distance);
    // The few cells of both 11 colours, on their own: the lowest code of the
    // cheapest, codes of colour 4 above the others.
    const std::size_t k = candidates.size();
    for (std::size_t i = 0; i < d.mixed.size(); ++i) {
        if (!d.mixed[i])
            continue;
        std::uint64_t key = UINT64_MAX;
        for (std::size_t j = 0; j < k; ++j)
            for (const bool high : {false, true})
                key = std::min(key, std::uint64_t{shownCost(d.cells[i], d.mixed[i], candidates[j], high)} << 32 |
                                        (high ? k + j : j));
        const std::size_t code = key & 0xFFFFFFFF;
        best[i] = static_cast<std::uint32_t>(code >= k ? code - k : code);
        distance[i] = static_cast<std::uint32_t>(key >> 32);
    }
}

std::uint64_t weightedError(const DistinctCells& d, const std::vector<std::uint32_t>& distance)
{
    std::uint64_t error = 0;
    for (std::size_t i = 0; i < d.cells.size(); ++i)
        error += std::uint64_t{d.uses[i]} * distance[i];
    return error;
}

// The map and charset of an import in which distinct cell i is drawn with
// glyph cell glyphOf[i]: glyphs numbered from first in order of first use.
PictureImport assemble(const CellGrid& grid, const DistinctCells& d, const std::vector<Cell>& glyphCells,
                       const std::vector<std::uint32_t>& glyphOf, int first)
{
    PictureImport out;
    out.columns = grid.columns;
    out.rows = grid.rows;
    out.distinctCells = static_cast<int>(d.cells.size());
    out.codes.resize(grid.cells.size());
    std::vector<int> codeOf(glyphCells.size(), -1);
    int next = first;
    for (std::size_t k = 0; k < grid.cells.size(); ++k) {
        const std::uint32_t g = glyphOf[d.of[k]];
        if (codeOf[g] < 0) {
            codeOf[g] = next++;
            storeCell(glyphCells[g], &out.charset[8 * static_cast<std::size_t>(codeOf[g])]);
        }
        out.codes[k] = static_cast<std::uint8_t>(codeOf[g] + (drawnInColour4(grid, d, k, glyphCells[g]) ? 128 : 0));
    }
    out.glyphs = next - first;
    for (std::size_t i = 0; i < d.cells.size(); ++i) {
        const std::uint32_t cost = drawCost(d, i, glyphCells[glyphOf[i]]);
        out.error += std::uint64_t{d.uses[i]} * cost;
        out.mergedCells += cost != 0;
    }
    return out;
}

// The glyphs of the budget most used distinct cells, first appearance
// breaking ties; where cells of both 11 colours share a glyph with others,
// the glyph counts the uses of all.
std::vector<Cell> mostUsedCells(const DistinctCells& d, int budget)
{
    std::vector<Cell> glyphs = d.cells;
    std::vector<std::uint64_t> uses(d.uses.begin(), d.uses.end());
    if (!d.mixed.empty() || !d.pairCells.empty()) {
        glyphs.clear();
        uses.clear();
        std::unordered_map<Cell, std::size_t> index;
        for (std::size_t i = 0; i < d.cells.size(); ++i) {
            const auto [it, added] = index.try_emplace(d.cells[i], glyphs.size());
            if (added) {
                glyphs.push_back(d.cells[i]);
                uses.push_back(0);
            }
            uses[it->second] += d.uses[i];
        }
    }
    std::vector<std::uint32_t> order(glyphs.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return uses[a] > uses[b]; });
    std::vector<Cell> kept;
    for (std::size_t j = 0; j < order.size() && j < static_cast<std::size_t>(budget); ++j)
        kept.push_back(glyphs[order[j]]);
    return kept;
}

// The error of drawing every cell with its nearest of the given glyphs.
std::uint64_t nearestError(const DistinctCells& d, const std::vector<Cell>& glyphs)
{
    std::vector<std::uint32_t> best, distance;
    nearest(d, glyphs, best, distance);
    return weightedError(d, distance);
}

// Weighted bit-wise majority of each cluster: for Hamming distance the cell
// that minimises a cluster's error. A tie keeps the centre's own bit, so an
// update never raises the error.
void updateBitCentres(const DistinctCells& d, const std::vector<std::uint32_t>& best, std::vector<Cell>& centres,
                      std::vector<std::uint64_t>& members)
{
    const std::size_t k = centres.size();
    std::vector<std::uint64_t> sums(k * 64, 0);
    members.assign(k, 0);
    for (std::size_t i = 0; i < d.cells.size(); ++i) {
        const std::uint64_t w = d.uses[i];
        std::uint64_t* s = &sums[best[i] * std::size_t{64}];
        members[best[i]] += w;
        for (Cell c = d.cells[i]; c; c &= c - 1)
            s[std::countr_zero(c)] += w;
    }
    for (std::size_t j = 0; j < k; ++j) {
        if (!members[j])
            continue;
        Cell centre = centres[j];
        for (int b = 0; b < 64; ++b) {
            const std::uint64_t twice = 2 * sums[j * 64 + b];
            if (twice > members[j])
                centre |= Cell{1} << b;
            else if (twice < members[j])
                centre &= ~(Cell{1} << b);
        }
        centres[j] = centre;
    }
}

// The same for pairs: each pair the value most of the cluster's weight has,
// which minimises the pairs that differ. A tie keeps the centre's own value
// where it is among the most.
void updatePairCentres(const DistinctCells& d, const std::vector<std::uint32_t>& best, std::vector<Cell>& centres,
                       std::vector<std::uint64_t>& members)
{
    const std::size_t k = centres.size();
    // The weight of values 01, 10 and 11 of each pair; 00 has the rest.
    std::vector<std::uint64_t> sums(k * 32 * 4, 0);
    members.assign(k, 0);
    for (std::size_t i = 0; i < d.cells.size(); ++i) {
        const std::uint64_t w = d.uses[i];
        const Cell c = d.cells[i];
        std::uint64_t* s = &sums[best[i] * std::size_t{128}];
        members[best[i]] += w;
        for (Cell pairs = nonZeroPairs(c); pairs; pairs &= pairs - 1) {
            const int b = std::countr_zero(pairs);
            s[2 * b + ((c >> b) & 3)] += w;  // pair b / 2, four slots a pair
        }
    }
    for (std::size_t j = 0; j < k; ++j) {
        if (!members[j])
            continue;
        std::uint64_t* s = &sums[j * 128];
        Cell centre = centres[j];
        for (int p = 0; p < 32; ++p) {
            std::uint64_t* weight = s + 4 * p;
            weight[0] = members[j] - weight[1] - weight[2] - weight[3];
            const int shift = 2 * p;
            int value = static_cast<int>((centre >> shift) & 3);
            for (int v = 0; v < 4; ++v)
                if (weight[v] > weight[value])
                    value = v;
            centre = (centre & ~(Cell{3} << shift)) | Cell(value) << shift;
        }
        centres[j] = centre;
    }
}

// Clusters of both kinds of cell: each pair of the centre takes the value
// that costs its cluster least, a bit wrong in a hi-res cell one pixel and a
// pair wrong in a multicolour cell two; a tie keeps the centre's own value
// where it is among the cheapest.
void updateMixedCentres(const DistinctCells& d, const std::vector<std::uint32_t>& best, std::vector<Cell>& centres,
                        std::vector<std::uint64_t>& members)
{
    const std::size_t k = centres.size();
    // Per centre: the hi-res cells' weight on each bit set, the multicolour
    // cells' on each value of each pair, and the weight of each kind.
    std::vector<std::uint64_t> bits(k * 64, 0), pairs(k * 128, 0), hiRes(k, 0), wide(k, 0);
    members.assign(k, 0);
    for (std::size_t i = 0; i < d.cells.size(); ++i) {
        const std::uint64_t w = d.uses[i];
        const std::size_t j = best[i];
        const Cell c = d.cells[i];
        members[j] += w;
        if (d.pairCells[i]) {
            wide[j] += w;
            for (int p = 0; p < 32; ++p)
                pairs[j * 128 + 4 * p + ((c >> (2 * p)) & 3)] += w;
        } else {
            hiRes[j] += w;
            for (Cell v = c; v; v &= v - 1)
                bits[j * 64 + std::countr_zero(v)] += w;
        }
    }
    for (std::size_t j = 0; j < k; ++j) {
        if (!members[j])
            continue;
        Cell centre = centres[j];
        for (int p = 0; p < 32; ++p) {
            const auto cost = [&](int v) {
                std::uint64_t c = 2 * (wide[j] - pairs[j * 128 + 4 * p + v]);
                for (int bit = 0; bit < 2; ++bit) {
                    const std::uint64_t ones = bits[j * 64 + 2 * p + bit];
                    c += (v >> bit) & 1 ? hiRes[j] - ones : ones;
                }
                return c;
            };
            const int shift = 2 * p;
            int value = static_cast<int>((centre >> shift) & 3);
            std::uint64_t lowest = cost(value);
            for (int v = 0; v < 4; ++v)
                if (const std::uint64_t c = cost(v); c < lowest) {
                    lowest = c;
                    value = v;
                }
            centre = (centre & ~(Cell{3} << shift)) | Cell(value) << shift;
        }
        centres[j] = centre;
    }
}

void updateCentres(const DistinctCells& d, const std::vector<std::uint32_t>& best, std::vector<Cell>& centres,
                   std::vector<std::uint64_t>& members)
{
    if (!d.pairCells.empty())
        updateMixedCentres(d, best, centres, members);
    else if (countsPairs(d.mode))
        updatePairCentres(d, best, centres, members);
    else
        updateBitCentres(d, best, centres, members);
}

// The glyphs a map of the grid shows; a first code past them is refused.
int glyphLimitFrom(const CellGrid& grid, int first)
{
    const int limit = grid.glyphLimit();
    if (first < 0 || first >= limit)
        throw PictureError("code " + std::to_string(first) + " is past the " + std::to_string(limit) +
                           " glyphs the map shows");
    return limit;
}

}  // namespace

TooManyCells::TooManyCells(int distinctCount, int budgetCount)
    : PictureError("picture has " + std::to_string(distinctCount) + " distinct cells, more than " +
                   std::to_string(budgetCount) + " glyphs"),
      distinct(distinctCount),
      budget(budgetCount)
{
}

TooManyColours::TooManyColours(std::size_t colours)
    : PictureError("picture has " + std::to_string(colours) + " colours, not two"), count(colours)
{
}

Cell cellOfGlyph(const std::uint8_t* glyph)
{
    Cell c = 0;
    for (int r = 0; r < 8; ++r)
        c |= Cell{glyph[r]} << (8 * r);
    return c;
}

void storeCell(Cell cell, std::uint8_t* glyph)
{
    for (int r = 0; r < 8; ++r)
        glyph[r] = static_cast<std::uint8_t>(cell >> (8 * r));
}

int cellDistance(Cell a, Cell b, CellMode mode)
{
    return std::popcount(countsPairs(mode) ? nonZeroPairs(a ^ b) : a ^ b);
}

MixedCell::MixedCell(int cellColumn, int cellRow)
    : PictureError("cell (" + std::to_string(cellColumn) + "," + std::to_string(cellRow) +
                   ") has pixels in both COLPF2 and COLPF3, which no map code shows together"),
      column(cellColumn),
      row(cellRow)
{
}

namespace {

// A glyph pixel's block of picture pixels at a scale.
struct Block {
    int width, height;
};
Block blockOf(CellMode mode, int scale)
{
    switch (mode) {
    case CellMode::FourColour: return {2 * scale, scale};
    case CellMode::FourColourTall: return {2 * scale, 2 * scale};
    case CellMode::HiRes: break;
    }
    return {scale, scale};
}

// Every block of the picture is one colour.
bool uniformBlocks(const IndexedPicture& picture, Block b)
{
    const int w = picture.width, h = picture.height;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * w;
        const std::uint8_t* top = picture.pixels.data() + static_cast<std::size_t>(y - y % b.height) * w;
        for (int x = 0; x < w; ++x)
            if (row[x] != top[x - x % b.width])
                return false;
    }
    return true;
}

// A hi-res picture at scale s whose blocks are each one colour: row by row,
// the rows of a block are compared whole and each block row is one run.
// With small, the picture at scale 1 it stands for goes there, and a pixel
// that is neither 0 nor 1 also fails (the caller's slow reading names it).
bool shrinkHiRes(const IndexedPicture& picture, int s, IndexedPicture* small)
{
    const int w = picture.width / s, h = picture.height / s;
    const auto width = static_cast<std::size_t>(picture.width);
    if (small) {
        small->width = w;
        small->height = h;
        small->pixels.resize(static_cast<std::size_t>(w) * h);
    }
    for (int by = 0; by < h; ++by) {
        const std::uint8_t* top = picture.pixels.data() + static_cast<std::size_t>(by) * s * width;
        for (int r = 1; r < s; ++r)
            if (std::memcmp(top + r * width, top, width) != 0)
                return false;
        std::uint8_t stray = 0;
        for (int bx = 0; bx < w; ++bx) {
            const std::uint8_t* block = top + static_cast<std::size_t>(bx) * s;
            const std::uint8_t v = block[0];
            std::uint8_t differs = 0;
            for (int i = 1; i < s; ++i)
                differs |= block[i] ^ v;
            if (differs)
                return false;
            stray |= v;
            if (small)
                small->pixels[static_cast<std::size_t>(by) * w + bx] = v;
        }
        if (small && stray > 1)
            return false;
    }
    return true;
}

}  // namespace

int pictureScale(const IndexedPicture& picture, CellMode mode)
{
    const int w = picture.width, h = picture.height;
    const int tall = mode == CellMode::FourColourTall ? 2 : 1;
    if (w <= 0 || h <= 0 || w % kCellPixels || h % (kCellPixels * tall))
        return 0;
    const auto fits = [&](int s) {
        if (w % (kCellPixels * s) || h % (kCellPixels * tall * s))
            return false;
        return s == 1 ||
               (mode == CellMode::HiRes ? shrinkHiRes(picture, s, nullptr) : uniformBlocks(picture, blockOf(mode, s)));
    };
    // A screen is drawn at the size of one of the maps: where a scale gives
    // one, it is the picture's, the largest such first. Otherwise a blank
    // template of one colour would take the largest scale its size allows
    // (a blank 320 x 200 as 8 x 5 cells at scale 5, not 40 x 25).
    int best = 0;
    for (const MapSize m : kMapSizePresets)
        if (const int s = w / (kCellPixels * m.columns);
            s > best && s * kCellPixels * m.columns == w && s * kCellPixels * tall * m.rows == h && fits(s))
            best = s;
    if (best)
        return best;
    for (int s = std::gcd(w, h / tall) / kCellPixels; s > 1; --s)
        if (fits(s))
            return s;
    return 1;
}

namespace {

// The grid a picture makes at a scale (0: pictureScale), its cells not yet
// cut; PictureError for a picture that is not whole cells or too large.
CellGrid gridShape(const IndexedPicture& picture, int scale, CellMode mode)
{
    const int w = picture.width, h = picture.height;
    if (picture.pixels.size() != static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0)))
        throw PictureError("picture data does not match its size");
    if (scale == 0)
        scale = pictureScale(picture, mode);
    const int cell = kCellPixels * std::max(scale, 1);
    const int cellHeight = mode == CellMode::FourColourTall ? 2 * cell : cell;
    if (scale <= 0 || w <= 0 || h <= 0 || w % cell || h % cellHeight)
        throw PictureError("picture is " + sizeText(w, h) + " pixels, not a whole number of " +
                           sizeText(cell, cellHeight) + " cells" +
                           (scale > 1 ? " (scale " + std::to_string(scale) + ")" : ""));
    CellGrid grid;
    grid.columns = w / cell;
    grid.rows = h / cellHeight;
    grid.scale = scale;
    grid.mode = mode;
    if (grid.columns > kMaxPictureColumns || grid.rows > kMaxPictureRows)
        throw PictureError("picture is " + sizeText(grid.columns, grid.rows) + " cells (" + sizeText(w, h) +
                           " pixels at scale " + std::to_string(scale) + "), a map holds at most " +
                           sizeText(kMaxPictureColumns, kMaxPictureRows));
    return grid;
}

[[noreturn]] void throwNotOneColour(int scale, int x, int y)
{
    throw PictureError("at scale " + std::to_string(scale) + " the pixel block at (" + std::to_string(x) + "," +
                       std::to_string(y) + ") is not one colour");
}

}  // namespace

IndexedPicture unscaledPicture(IndexedPicture picture, int& scale)
{
    const CellGrid shape = gridShape(picture, scale, CellMode::HiRes);
    scale = shape.scale;
    if (scale == 1)
        return picture;
    const int w = picture.width, h = picture.height;
    IndexedPicture small{w / scale, h / scale, {}};
    small.pixels.resize(static_cast<std::size_t>(small.width) * small.height);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * w;
        const std::uint8_t* top = picture.pixels.data() + static_cast<std::size_t>(y - y % scale) * w;
        for (int x = 0; x < w; ++x)
            if (row[x] != top[x - x % scale])
                throwNotOneColour(scale, x - x % scale, y - y % scale);
        if (y % scale == 0)
            for (int x = 0; x < small.width; ++x)
                small.pixels[static_cast<std::size_t>(y / scale) * small.width + x] = row[x * scale];
    }
    return small;
}

CellGrid cutCells(const IndexedPicture& picture, int scale, CellMode mode)
{
    const int w = picture.width, h = picture.height;
    CellGrid grid = gridShape(picture, scale, mode);
    scale = grid.scale;
    const int cell = kCellPixels * scale;
    const int cellHeight = mode == CellMode::FourColourTall ? 2 * cell : cell;
    if (scale > 1 && mode == CellMode::HiRes) {
        // Read as the picture at scale 1 it stands for, where it is one.
        IndexedPicture small;
        if (shrinkHiRes(picture, scale, &small)) {
            CellGrid shrunk = cutCells(small, 1, mode);
            shrunk.scale = scale;
            return shrunk;
        }
    }
    grid.cells.assign(static_cast<std::size_t>(grid.columns) * grid.rows, 0);
    if (scale == 1 && mode == CellMode::HiRes) {
        // One picture pixel a glyph pixel: eight of them make a row byte.
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * w;
            Cell* cells = grid.cells.data() + static_cast<std::size_t>(y / kCellPixels) * grid.columns;
            const int shift = 8 * (y % kCellPixels);
            std::uint8_t stray = 0;
            for (int cx = 0; cx < grid.columns; ++cx, row += kCellPixels) {
                unsigned byte = 0;
                for (int b = 0; b < kCellPixels; ++b) {
                    byte = byte << 1 | (row[b] & 1u);
                    stray |= row[b];
                }
                cells[cx] |= Cell{byte} << shift;
            }
            if (stray > 1)
                break;  // the slow loop below names the pixel
            if (y == h - 1)
                return grid;
        }
        std::fill(grid.cells.begin(), grid.cells.end(), 0);
    }
    const Block block = blockOf(mode, scale);
    const bool hiRes = mode == CellMode::HiRes;
    const int colours = hiRes ? 2 : 4;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * w;
        const std::uint8_t* top = picture.pixels.data() + static_cast<std::size_t>(y - y % block.height) * w;
        const int r = (y / block.height) % kCellPixels;
        Cell* cells = grid.cells.data() + static_cast<std::size_t>(y / cellHeight) * grid.columns;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = row[x];
            if (v >= colours)
                throw PictureError("pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is colour " +
                                   std::to_string(v) + (hiRes ? ", a hi-res cell has two" : ", a four-colour cell has four"));
            if (v != top[x - x % block.width])
                throwNotOneColour(scale, x - x % block.width, y - y % block.height);
            if (y % block.height || x % block.width || !v)
                continue;
            // Pixel p of the cell's row: a bit in hi-res, the pair p of a four-colour row.
            const int p = (x / block.width) % (hiRes ? kCellPixels : 4);
            const int shift = hiRes ? 7 - p : 6 - 2 * p;
            cells[x / cell] |= Cell{v} << (8 * r + shift);
        }
    }
    return grid;
}

CellGrid cutViewCells(const IndexedPicture& picture, int scale, CharView view)
{
    const CharViewInfo& info = charViewInfo(view);
    const CellMode mode = !isFourColour(view)        ? CellMode::HiRes
                          : info.mapRowRepeat == 2 ? CellMode::FourColourTall
                                                   : CellMode::FourColour;
    if (!info.colour4ForHighCodes)
        return cutCells(picture, scale, mode);
    // Colour 4 is pair 11 of its glyph; a second picture of 0 and 1 says
    // where it is, cut at the scale of all five colours.
    IndexedPicture glyphs = picture, four = picture;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const std::uint8_t v = picture.pixels[i];
        glyphs.pixels[i] = v == 4 ? 3 : v;
        four.pixels[i] = v == 4;
    }
    if (scale == 0)
        scale = pictureScale(picture, mode);
    CellGrid grid = cutCells(glyphs, scale, mode);
    const CellGrid marks = cutCells(four, grid.scale, mode);  // a block half 11, half colour 4, is named here
    grid.colour4.resize(grid.cells.size());
    for (std::size_t k = 0; k < grid.cells.size(); ++k)
        grid.colour4[k] = marks.cells[k] * 3;  // pairs 01 to 11
    return grid;
}

namespace {

// ANTIC's cells: one in COLPF3 is the cell of its glyph, one of both 11
// colours a cell of its glyph and its pixels of COLPF3.
DistinctCells distinctAnticCells(const CellGrid& grid)
{
    DistinctCells d;
    d.mode = grid.mode;
    std::unordered_map<Cell, std::uint32_t> index;
    std::map<std::pair<Cell, Cell>, std::uint32_t> mixedIndex;
    std::vector<Cell> mixed;
    d.of.resize(grid.cells.size());
    for (std::size_t k = 0; k < grid.cells.size(); ++k) {
        const Cell c = grid.cells[k];
        const Cell four = grid.colour4[k] & kLowBits;
        const bool both = four && four != pairs11(c);
        const auto next = static_cast<std::uint32_t>(d.cells.size());
        const std::uint32_t at =
            both ? mixedIndex.try_emplace({c, four}, next).first->second : index.try_emplace(c, next).first->second;
        if (at == next) {
            d.cells.push_back(c);
            d.uses.push_back(0);
            mixed.push_back(both ? four : 0);
        }
        ++d.uses[at];
        d.of[k] = at;
    }
    d.glyphs = static_cast<int>(d.cells.size());
    if (!mixedIndex.empty()) {
        d.mixed = std::move(mixed);
        std::vector<Cell> glyphs = d.cells;
        std::sort(glyphs.begin(), glyphs.end());
        d.glyphs = static_cast<int>(std::unique(glyphs.begin(), glyphs.end()) - glyphs.begin());
    }
    return d;
}

// Cells of both kinds: one of each kind for the same bits, one glyph.
DistinctCells distinctMixedCells(const CellGrid& grid)
{
    DistinctCells d;
    d.mode = grid.mode;
    std::unordered_map<Cell, std::uint32_t> index[2];
    std::unordered_map<Cell, bool> glyphs;
    d.of.resize(grid.cells.size());
    for (std::size_t k = 0; k < grid.cells.size(); ++k) {
        const bool pairs = k < grid.pairCells.size() && grid.pairCells[k];
        const auto [it, added] = index[pairs].try_emplace(grid.cells[k], static_cast<std::uint32_t>(d.cells.size()));
        if (added) {
            d.cells.push_back(grid.cells[k]);
            d.uses.push_back(0);
            d.pairCells.push_back(pairs);
            glyphs.emplace(grid.cells[k], true);
        }
        ++d.uses[it->second];
        d.of[k] = it->second;
    }
    d.glyphs = static_cast<int>(glyphs.size());
    return d;
}

}  // namespace

DistinctCells distinctCells(const CellGrid& grid)
{
    if (!grid.colour4.empty())
        return distinctAnticCells(grid);
    if (!grid.pairCells.empty())
        return distinctMixedCells(grid);
    DistinctCells d;
    d.mode = grid.mode;
    std::unordered_map<Cell, std::uint32_t> index;
    index.reserve(grid.cells.size() * 2);
    d.of.resize(grid.cells.size());
    for (std::size_t k = 0; k < grid.cells.size(); ++k) {
        const auto [it, added] = index.try_emplace(grid.cells[k], static_cast<std::uint32_t>(d.cells.size()));
        if (added) {
            d.cells.push_back(grid.cells[k]);
            d.uses.push_back(0);
        }
        ++d.uses[it->second];
        d.of[k] = it->second;
    }
    d.glyphs = static_cast<int>(d.cells.size());
    return d;
}

PictureImport importExact(const CellGrid& grid, int first, int budget)
{
    const int limit = glyphLimitFrom(grid, first);
    const DistinctCells d = distinctCells(grid);
    budget = std::clamp(budget, 0, limit - first);
    if (d.glyphs > budget)
        throw TooManyCells(d.glyphs, budget);
    for (std::size_t k = 0; k < grid.cells.size() && !d.mixed.empty(); ++k)
        if (d.mixed[d.of[k]])
            throw MixedCell(static_cast<int>(k % grid.columns), static_cast<int>(k / grid.columns));
    std::vector<std::uint32_t> self(d.cells.size());
    std::iota(self.begin(), self.end(), 0u);
    if (d.pairCells.empty())
        return assemble(grid, d, d.cells, self, first);
    // A hi-res and a multicolour cell of the same bits share their glyph.
    std::vector<Cell> glyphs;
    std::unordered_map<Cell, std::uint32_t> glyphOf;
    for (std::size_t i = 0; i < d.cells.size(); ++i) {
        const auto [it, added] = glyphOf.try_emplace(d.cells[i], static_cast<std::uint32_t>(glyphs.size()));
        if (added)
            glyphs.push_back(d.cells[i]);
        self[i] = it->second;
    }
    return assemble(grid, d, glyphs, self, first);
}

std::uint64_t keepMostUsedError(const CellGrid& grid, int budget)
{
    const DistinctCells d = distinctCells(grid);
    return nearestError(d, mostUsedCells(d, std::min(budget, grid.glyphLimit())));
}

PictureImport importMostUsed(const CellGrid& grid, int first, int budget)
{
    const int limit = glyphLimitFrom(grid, first);
    const DistinctCells d = distinctCells(grid);
    const std::vector<Cell> kept = mostUsedCells(d, std::clamp(budget, 1, limit - first));
    std::vector<std::uint32_t> best, distance;
    nearest(d, kept, best, distance);
    return assemble(grid, d, kept, best, first);
}

namespace {

struct Clustering {
    std::vector<Cell> centres;
    std::vector<std::uint32_t> assignment;  // the centre of each distinct cell
    std::uint64_t error = 0;
};

// Alternates between sending every cell to its nearest centre and moving
// each centre to its cluster's weighted majority. Neither step raises the
// error, so the result is never worse than the centres it starts from.
Clustering refine(const DistinctCells& d, std::vector<Cell> centres)
{
    std::vector<std::uint32_t> best, distance;
    std::vector<std::uint64_t> members;
    nearest(d, centres, best, distance);
    std::uint64_t error = weightedError(d, distance);
    Clustering kept{centres, best, error};

    for (int round = 0; round < 200 && error > 0; ++round) {
        updateCentres(d, best, centres, members);
        // A centre left without cells, or equal to another, is wasted: it
        // takes over the cell that costs most where it is now.
        std::vector<std::size_t> idle;
        {
            std::unordered_map<Cell, int> count;
            for (std::size_t j = 0; j < centres.size(); ++j)
                if (!members[j] || count[centres[j]]++ > 0)
                    idle.push_back(j);
        }
        if (!idle.empty()) {
            std::vector<std::uint32_t> costly(d.cells.size());
            std::iota(costly.begin(), costly.end(), 0u);
            std::sort(costly.begin(), costly.end(), [&](std::uint32_t a, std::uint32_t b) {
                const std::uint64_t ca = std::uint64_t{d.uses[a]} * distance[a];
                const std::uint64_t cb = std::uint64_t{d.uses[b]} * distance[b];
                return ca != cb ? ca > cb : a < b;
            });
            std::size_t next = 0;
            for (std::size_t j : idle) {
                while (next < costly.size() && distance[costly[next]] == 0)
                    ++next;
                if (next == costly.size())
                    break;
                centres[j] = d.cells[costly[next]];
                distance[costly[next]] = 0;
                ++next;
            }
        }
        nearest(d, centres, best, distance);
        error = weightedError(d, distance);
        if (error >= kept.error) {
            if (idle.empty())
                break;
            continue;
        }
        kept = {centres, best, error};
    }
    return kept;
}

// Greedy merging: while there are more clusters than the budget, the pair
// whose merge costs least (the lighter cluster's use times the distance
// between the two, count(a, b) for distinct cells a and b) becomes one, at
// the heavier one's cell.
template <typename Count>
std::vector<Cell> mergeNearestWith(const DistinctCells& d, std::size_t budget, Count count)
{
    const std::size_t n = d.cells.size();
    const std::vector<Cell>& cell = d.cells;
    std::vector<std::uint64_t> weight(d.uses.begin(), d.uses.end());
    // The clusters still there, and where each stands in that list.
    std::vector<std::uint32_t> live(n), slot(n);
    std::iota(live.begin(), live.end(), 0u);
    std::iota(slot.begin(), slot.end(), 0u);
    // Each cluster's cheapest merge as one key: its cost above its partner,
    // so that a minimum finds both and a tie goes to the lowest partner.
    // Costs stay below 2^26 (4,000 uses times 64 pixels) and codes below 2^13.
    constexpr int kPartnerBits = 13;
    constexpr std::uint64_t kPartnerMask = (std::uint64_t{1} << kPartnerBits) - 1;
    std::vector<std::uint64_t> key(n);
    auto pairCost = [&](std::size_t a, std::size_t b) {
        return std::min(weight[a], weight[b]) * static_cast<std::uint64_t>(count(a, b));
    };
    auto rescan = [&](std::size_t i) {
        std::uint64_t best = UINT64_MAX;
        for (const std::uint32_t j : live)
            if (j != i)
                best = std::min(best, pairCost(i, j) << kPartnerBits | j);
        key[i] = best;
    };
    for (std::size_t i = 0; i < n; ++i)
        rescan(i);
    while (live.size() > budget) {
        // The cheapest merge of all, the lowest cluster on a tie.
        std::uint64_t lowest = UINT64_MAX;
        for (const std::uint32_t k : live)
            lowest = std::min(lowest, key[k] << kPartnerBits | k);
        std::size_t i = lowest & kPartnerMask;
        std::size_t j = (lowest >> kPartnerBits) & kPartnerMask;
        if (weight[i] > weight[j] || (weight[i] == weight[j] && i < j))
            std::swap(i, j);  // i, the lighter, goes into j
        const std::uint32_t last = live.back();
        live[slot[i]] = last;
        slot[last] = slot[i];
        live.pop_back();
        weight[j] += weight[i];
        // A heavier j only raises the costs of pairs with it. Rather than
        // looking again over all clusters (the merging would take seconds),
        // one whose partner went into j takes j as its partner; only j
        // looks again. Refining afterwards mends what this misses.
        rescan(j);
        for (const std::uint32_t k : live) {
            const std::uint64_t partner = key[k] & kPartnerMask;
            if (k != j && (partner == i || partner == j))
                key[k] = pairCost(k, j) << kPartnerBits | j;
        }
    }
    std::sort(live.begin(), live.end());
    std::vector<Cell> centres;
    for (const std::uint32_t k : live)
        centres.push_back(cell[k]);
    return centres;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
template <bool Pairs>
__attribute__((target("popcnt"))) std::vector<Cell> mergeNearestPopcnt(const DistinctCells& d, std::size_t budget)
{
    const Cell* cell = d.cells.data();
    return mergeNearestWith(d, budget, [cell](std::size_t a, std::size_t b) {
        const Cell v = cell[a] ^ cell[b];
        return __builtin_popcountll(Pairs ? nonZeroPairs(v) : v);
    });
}
#endif

std::vector<Cell> mergeNearest(const DistinctCells& d, std::size_t budget)
{
    const Cell* cell = d.cells.data();
    if (!d.pairCells.empty()) {
        // Two cells of different kinds as far apart as the wider count says.
        const std::uint8_t* pairs = d.pairCells.data();
        return mergeNearestWith(d, budget, [cell, pairs](std::size_t a, std::size_t b) {
            return mixedCost(cell[a] ^ cell[b], pairs[a] || pairs[b]);
        });
    }
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (cpuHasPopcnt())
        return countsPairs(d.mode) ? mergeNearestPopcnt<true>(d, budget) : mergeNearestPopcnt<false>(d, budget);
#endif
    if (countsPairs(d.mode))
        return mergeNearestWith(d, budget, [cell](std::size_t a, std::size_t b) {
            return std::popcount(nonZeroPairs(cell[a] ^ cell[b]));
        });
    return mergeNearestWith(d, budget, [cell](std::size_t a, std::size_t b) { return std::popcount(cell[a] ^ cell[b]); });
}

}  // namespace

PictureImport importFitted(const CellGrid& grid, int first, int budget)
{
    const int limit = glyphLimitFrom(grid, first);
    const DistinctCells d = distinctCells(grid);
    budget = std::clamp(budget, 1, limit - first);
    if (d.glyphs <= budget && d.mixed.empty())
        return importExact(grid, first, budget);

    // Greedy merging of the nearest pairs, refined; should that leave more
    // error than the baseline (the most used cells kept), the baseline
    // refined instead, so the result is never worse than the baseline.
    std::vector<Cell> mostUsed = mostUsedCells(d, budget);
    const std::uint64_t baseline = nearestError(d, mostUsed);
    Clustering result = refine(d, mergeNearest(d, static_cast<std::size_t>(budget)));
    if (result.error > baseline)
        result = refine(d, std::move(mostUsed));
    return assemble(grid, d, result.centres, result.assignment, first);
}

bool hasInverseHalf(const CharsetBuffer& font)
{
    bool empty = true, inverse = true;
    for (int i = 0; i < kCharsetBytes / 2; ++i) {
        empty = empty && font[kCharsetBytes / 2 + i] == 0;
        inverse = inverse && font[kCharsetBytes / 2 + i] == static_cast<std::uint8_t>(~font[i]);
    }
    return empty || inverse;
}

void setCellSearch(CellSearch search) { cellSearch = search; }

PictureImport importMatched(const CellGrid& grid, const CharsetBuffer& font, bool inverse)
{
    const int limit = grid.glyphLimit();
    if (inverse && limit < kGlyphCount)
        throw PictureError("codes 128 to 255 show COLPF3 in ANTIC 4 and 5, not inverses");
    const DistinctCells d = distinctCells(grid);
    std::vector<Cell> candidates(static_cast<std::size_t>(limit));
    for (int g = 0; g < limit; ++g)
        candidates[g] = inverse && g >= 128 ? ~cellOfGlyph(&font[8 * (g - 128)]) : cellOfGlyph(&font[8 * g]);
    std::vector<std::uint32_t> best, distance;
    nearest(d, candidates, best, distance);

    PictureImport out;
    out.charset = font;
    out.columns = grid.columns;
    out.rows = grid.rows;
    out.distinctCells = static_cast<int>(d.cells.size());
    out.codes.resize(grid.cells.size());
    std::vector<bool> used(kGlyphCount, false);
    // A cell in COLPF3 is shown as well by the code below 128 of a glyph as
    // near whose 11s miss its COLPF3: the lowest such wins the tie. Found
    // once a distinct cell, when first needed.
    std::vector<int> lowCode(grid.colour4.empty() ? 0 : d.cells.size(), -2);
    for (std::size_t k = 0; k < grid.cells.size(); ++k) {
        const std::size_t i = d.of[k];
        std::uint32_t g = best[i];
        const bool high = !grid.colour4.empty() && drawnInColour4(grid, d, k, candidates[g]);
        if (high && (d.mixed.empty() || !d.mixed[i])) {
            if (lowCode[i] == -2) {
                lowCode[i] = -1;
                for (int j = 0; j < limit && lowCode[i] < 0; ++j)
                    if (cellDistance(d.cells[i], candidates[j], d.mode) == static_cast<int>(distance[i]) &&
                        !(pairs11(candidates[j]) & pairs11(d.cells[i])))
                        lowCode[i] = j;
            }
            g = lowCode[i] >= 0 ? static_cast<std::uint32_t>(lowCode[i]) : g + 128;
        } else if (high) {
            g += 128;
        }
        out.codes[k] = static_cast<std::uint8_t>(g);
        used[g & (limit - 1)] = true;
    }
    out.glyphs = static_cast<int>(std::count(used.begin(), used.end(), true));
    out.error = weightedError(d, distance);
    for (std::size_t i = 0; i < d.cells.size(); ++i)
        out.mergedCells += distance[i] != 0;
    return out;
}

namespace {

[[noreturn]] void throwNotNamed(std::size_t pixel, int width, std::uint32_t colour)
{
    const std::size_t x = pixel % static_cast<std::size_t>(width), y = pixel / static_cast<std::size_t>(width);
    char text[8];
    const Rgb c = unpackRgb(colour);
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    throw PictureError("pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " + text +
                       ", neither of the two colours named");
}

// Rec. 601 luma, at or above half of full scale.
bool lightColour(Rgb c) { return 299 * c.r + 587 * c.g + 114 * c.b >= 127500; }

}  // namespace

bool drawnIn(const RgbImage& image, Rgb bit0, Rgb bit1)
{
    const std::uint32_t a = packRgb(bit0), b = packRgb(bit1);
    const std::uint32_t* p = image.data();
    bool transparent = false, set = false;
    for (std::size_t i = 0, n = static_cast<std::size_t>(image.width()) * image.height(); i < n; ++i) {
        if (p[i] == kTransparentPixel)
            transparent = true;
        else if (p[i] == b)
            set = true;
        else if (p[i] != a)
            return false;
    }
    // Ink on a transparent ground in the clear colour alone is ink, not ground.
    return !transparent || set;
}

IndexedPicture twoColourPicture(const RgbImage& image, const TwoColourRule& rule, Rgb* background, Rgb* foreground)
{
    if (rule.kind == TwoColourRule::Kind::Preferred) {
        const bool named = drawnIn(image, rule.background, rule.foreground);
        return twoColourPicture(image, {named ? TwoColourRule::Kind::Named : TwoColourRule::Kind::Own,
                                        rule.background, rule.foreground},
                                background, foreground);
    }
    IndexedPicture picture;
    picture.width = image.width();
    picture.height = image.height();
    const std::size_t total = static_cast<std::size_t>(picture.width) * picture.height;
    picture.pixels.resize(total);
    const std::uint32_t* pixels = image.data();
    std::uint32_t bg = 0, fg = 0;
    switch (rule.kind) {
    case TwoColourRule::Kind::Threshold: {
        for (std::size_t i = 0; i < total; ++i) {
            picture.pixels[i] = pixels[i] != kTransparentPixel && lightColour(unpackRgb(pixels[i]));
        }
        bg = packRgb({0, 0, 0});
        fg = packRgb({255, 255, 255});
        break;
    }
    case TwoColourRule::Kind::Preferred:
    case TwoColourRule::Kind::Named: {
        bg = packRgb(rule.background);
        fg = packRgb(rule.foreground);
        for (std::size_t i = 0; i < total; ++i) {
            if (pixels[i] != bg && pixels[i] != fg && pixels[i] != kTransparentPixel)
                throwNotNamed(i, picture.width, pixels[i]);
            picture.pixels[i] = pixels[i] == fg && fg != bg;
        }
        break;
    }
    case TwoColourRule::Kind::Own: {
        if (std::find(pixels, pixels + total, kTransparentPixel) != pixels + total) {
            // Transparent is clear whatever the counts, one other colour set.
            std::unordered_map<std::uint32_t, bool> opaque;
            for (std::size_t i = 0; i < total; ++i) {
                picture.pixels[i] = pixels[i] != kTransparentPixel;
                if (picture.pixels[i] && opaque.size() < 2)
                    opaque.emplace(pixels[i], true);
            }
            if (opaque.size() > 1) {
                for (std::size_t i = 0; i < total; ++i)
                    if (pixels[i] != kTransparentPixel)
                        opaque.emplace(pixels[i], true);
                throw TooManyColours(1 + opaque.size());
            }
            fg = opaque.empty() ? 0xFFFFFFFFu : opaque.begin()->first;
            bg = fg ^ 0x00FFFFFFu;
            break;
        }
        // The two colours are the first pixel's and the first other one
        // found; one pass without branches then sorts every pixel and
        // counts those that are neither.
        std::uint32_t colours[2] = {total ? pixels[0] : 0, total ? pixels[0] : 0};
        std::size_t counts[2] = {0, 0};
        const std::uint32_t* other = std::find_if(pixels, pixels + total, [&](std::uint32_t c) { return c != colours[0]; });
        const int found = total == 0 ? 0 : other == pixels + total ? 1 : 2;
        if (found == 2)
            colours[1] = *other;
        std::uint8_t* out = picture.pixels.data();
        std::size_t stray = 0;
        for (std::size_t i = 0; i < total; ++i) {
            const std::uint32_t c = pixels[i];
            const bool clearColour = c == colours[0], setColour = c == colours[1];
            out[i] = !clearColour;
            counts[0] += clearColour;
            stray += !(clearColour | setColour);
        }
        std::unordered_map<std::uint32_t, bool> others;
        for (std::size_t i = 0; stray && i < total; ++i)
            if (pixels[i] != colours[0] && pixels[i] != colours[1])
                others.emplace(pixels[i], true);
        counts[1] = total - counts[0];
        if (!others.empty())
            throw TooManyColours(2 + others.size());
        const int clear = counts[1] > counts[0] ? 1 : 0;
        bg = colours[clear];
        fg = found == 2 ? colours[1 - clear] : (bg ^ 0x00FFFFFFu);
        if (clear == 1)
            for (auto& p : picture.pixels)
                p ^= 1;
        break;
    }
    }
    if (background)
        *background = unpackRgb(bg);
    if (foreground)
        *foreground = unpackRgb(fg);
    return picture;
}

namespace {

std::string colourText(Rgb c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

}  // namespace

void requireDistinctColours(const ViewColours& colours, int count)
{
    const Machine machine = charViewInfo(colours.view).machine;
    const auto name = [&](int slot) {
        return machine == Machine::None ? std::string(slot ? "set" : "clear") : std::string(colourSlotName(machine, slot));
    };
    count = std::min(count, static_cast<int>(colours.colour.size()));
    for (int j = 1; j < count; ++j)
        for (int i = 0; i < j; ++i)
            if (colours.colour[i] == colours.colour[j])
                throw PictureError("colours " + name(i) + " and " + name(j) + " are both " + colourText(colours.colour[i]) +
                                   ", so a picture in them cannot be read");
}

IndexedPicture fourColourPicture(const RgbImage& image, const ViewColours& colours)
{
    const int count = charViewInfo(colours.view).colour4ForHighCodes ? 5 : 4;
    requireDistinctColours(colours, count);
    IndexedPicture picture;
    picture.width = image.width();
    picture.height = image.height();
    const std::size_t total = static_cast<std::size_t>(picture.width) * picture.height;
    picture.pixels.resize(total);
    std::uint32_t packed[5];
    for (int v = 0; v < count; ++v)
        packed[v] = packRgb(colours.colour[v]);
    const std::uint32_t* pixels = image.data();
    for (std::size_t i = 0; i < total; ++i) {
        if (pixels[i] == kTransparentPixel) {
            picture.pixels[i] = 0;
            continue;
        }
        const std::uint32_t* found = std::find(packed, packed + count, pixels[i]);
        if (found == packed + count)
            throw NotInColours("pixel (" + std::to_string(i % picture.width) + "," + std::to_string(i / picture.width) +
                               ") is " + colourText(unpackRgb(pixels[i])) + ", none of the " +
                               (count == 5 ? "five" : "four") + " colours");
        picture.pixels[i] = static_cast<std::uint8_t>(found - packed);
    }
    return picture;
}

IndexedPicture twoColourPicture(PalettedPicture picture, const TwoColourRule& rule, Rgb* background, Rgb* foreground)
{
    const std::size_t total = picture.indices.size();
    // Most screens are one-bit pictures, indices 0 and 1 only: counted eight
    // at a time, a byte of 0 or 1 being one bit of a word.
    const std::uint8_t* index = picture.indices.data();
    std::uint64_t high = 0;
    std::size_t ones = 0, at = 0;
    for (; at + 8 <= total; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, index + at, 8);
        high |= word;
        // The sum of eight bytes of 0 or 1 lands in the top byte.
        ones += static_cast<std::size_t>((word * 0x0101010101010101u) >> 56);
    }
    for (; at < total; ++at) {
        high |= index[at];
        ones += index[at];
    }
    const bool oneBit = (high & 0xFEFEFEFEFEFEFEFEu) == 0;
    std::array<std::size_t, 256> uses{};
    if (oneBit) {
        uses[0] = total - ones;
        uses[1] = ones;
    } else {
        // Four counts an index, so that runs of one index (a picture is
        // mostly runs) do not wait on their own last count.
        std::array<std::array<std::uint32_t, 256>, 4> partial{};
        for (at = 0; at + 4 <= total; at += 4) {
            ++partial[0][index[at]];
            ++partial[1][index[at + 1]];
            ++partial[2][index[at + 2]];
            ++partial[3][index[at + 3]];
        }
        for (; at < total; ++at)
            ++partial[0][index[at]];
        for (int i = 0; i < 256; ++i)
            uses[i] = std::size_t{partial[0][i]} + partial[1][i] + partial[2][i] + partial[3][i];
    }
    const auto& colour = picture.colours;
    // Transparent is clear under every rule.
    bool transparent = false;
    for (int i = 0; i < 256; ++i)
        transparent = transparent || (uses[i] && colour[i] == kTransparentPixel);
    const auto allUsedAre = [&](std::uint32_t a, std::uint32_t b) {
        for (int i = 0; i < 256; ++i)
            if (uses[i] && colour[i] != a && colour[i] != b && colour[i] != kTransparentPixel)
                return false;
        return true;
    };
    const auto used = [&](std::uint32_t c) {
        for (int i = 0; i < 256; ++i)
            if (uses[i] && colour[i] == c)
                return true;
        return false;
    };
    TwoColourRule::Kind kind = rule.kind;
    // As drawnIn: ink on a transparent ground in the clear colour alone is ink.
    if (kind == TwoColourRule::Kind::Preferred)
        kind = allUsedAre(packRgb(rule.background), packRgb(rule.foreground)) &&
                       (!transparent || used(packRgb(rule.foreground)))
                   ? TwoColourRule::Kind::Named
                   : TwoColourRule::Kind::Own;
    std::array<std::uint8_t, 256> bit{};  // what each index becomes
    std::uint32_t bg = 0, fg = 0;
    switch (kind) {
    case TwoColourRule::Kind::Threshold:
        for (int i = 0; i < 256; ++i)
            bit[i] = colour[i] != kTransparentPixel && lightColour(unpackRgb(colour[i]));
        bg = packRgb({0, 0, 0});
        fg = packRgb({255, 255, 255});
        break;
    case TwoColourRule::Kind::Preferred:
    case TwoColourRule::Kind::Named:
        bg = packRgb(rule.background);
        fg = packRgb(rule.foreground);
        if (!allUsedAre(bg, fg)) {
            const auto stray = std::find_if(picture.indices.begin(), picture.indices.end(), [&](std::uint8_t i) {
                return colour[i] != bg && colour[i] != fg && colour[i] != kTransparentPixel;
            });
            throwNotNamed(static_cast<std::size_t>(stray - picture.indices.begin()), picture.width, colour[*stray]);
        }
        for (int i = 0; i < 256; ++i)
            bit[i] = colour[i] == fg && fg != bg;
        break;
    case TwoColourRule::Kind::Own: {
        if (transparent) {
            std::vector<std::uint32_t> opaque;
            for (int i = 0; i < 256; ++i)
                if (uses[i] && colour[i] != kTransparentPixel &&
                    std::find(opaque.begin(), opaque.end(), colour[i]) == opaque.end())
                    opaque.push_back(colour[i]);
            if (opaque.size() > 1)
                throw TooManyColours(1 + opaque.size());
            fg = opaque.empty() ? 0xFFFFFFFFu : opaque[0];
            bg = fg ^ 0x00FFFFFFu;
            for (int i = 0; i < 256; ++i)
                bit[i] = colour[i] != kTransparentPixel;
            break;
        }
        // As for RGB pixels: the first pixel's colour and the other one, the
        // more frequent clear, the first pixel's winning a tie.
        const std::uint32_t first = total ? colour[picture.indices[0]] : 0;
        std::uint32_t other = first;
        std::vector<std::uint32_t> seen;
        std::size_t firstUses = 0;
        for (int i = 0; i < 256; ++i) {
            if (!uses[i])
                continue;
            if (colour[i] == first)
                firstUses += uses[i];
            else
                other = colour[i];
            if (std::find(seen.begin(), seen.end(), colour[i]) == seen.end())
                seen.push_back(colour[i]);
        }
        if (seen.size() > 2)
            throw TooManyColours(seen.size());
        const bool otherClear = total - firstUses > firstUses;
        bg = otherClear ? other : first;
        fg = seen.size() == 2 ? (otherClear ? first : other) : (bg ^ 0x00FFFFFFu);
        for (int i = 0; i < 256; ++i)
            bit[i] = (colour[i] != first) != otherClear;
        break;
    }
    }
    std::vector<std::uint8_t>& out = picture.indices;
    if (!oneBit) {
        for (std::uint8_t& p : out)
            p = bit[p];
    } else if (bit[0] == bit[1]) {
        std::fill(out.begin(), out.end(), bit[0]);
    } else if (bit[0] == 1) {
        // Index 0 set and 1 clear: every byte flipped, eight at a time.
        for (at = 0; at + 8 <= total; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, out.data() + at, 8);
            word ^= 0x0101010101010101u;
            std::memcpy(out.data() + at, &word, 8);
        }
        for (; at < total; ++at)
            out[at] ^= 1;
    }
    if (background)
        *background = unpackRgb(bg);
    if (foreground)
        *foreground = unpackRgb(fg);
    return IndexedPicture{picture.width, picture.height, std::move(picture.indices)};
}

}  // namespace tilvero
