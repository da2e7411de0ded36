// Compaction of a charset against the map that shows it: worked examples of
// each rule, a slow reference written from the definitions, and laws over
// random charsets and maps in every view (the picture stays, no duplicate or
// unused glyph is left, the most used come first); the editor's commands
// over the whole map capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/charset_compact.h"
#include "core/charset_picture.h"
#include "core/char_view.h"
#include "tests/core/recording_host.h"

namespace tilvero {
namespace {

using Glyph = std::array<std::uint8_t, 8>;

// Returns the eight bytes from offset 8 * g as a value, so glyphs can be compared, put in sets,
// and kept while setGlyph writes to the same charset. g has to be a code from 0 to 255.
Glyph glyphOf(const CharsetBuffer& c, int g)
{
    Glyph out{};
    std::copy_n(c.begin() + 8 * g, 8, out.begin());
    return out;
}

void setGlyph(CharsetBuffer& c, int g, const Glyph& glyph) { std::copy(glyph.begin(), glyph.end(), c.begin() + 8 * g); }

bool emptyGlyph(const CharsetBuffer& c, int g) { return glyphOf(c, g) == Glyph{}; }

// Glyphs named by letters: '.' is the empty glyph, 'A'.. each a glyph of its own.
Glyph lettered(char name) { return name == '.' ? Glyph{} : Glyph{std::uint8_t(name), 0x81, 0x42, 0x24, 0x18, 0, 0, 0}; }

// The buffer starts zeroed, so every code not named holds the empty glyph and counts as a
// duplicate of '.'. Entries in more are written last and win over a letter of first at the same
// code.
CharsetBuffer charsetOf(const std::string& first, const std::map<int, char>& more = {})
{
    CharsetBuffer c{};
    for (std::size_t g = 0; g < first.size(); ++g)
        setGlyph(c, static_cast<int>(g), lettered(first[g]));
    for (const auto& [g, name] : more)
        setGlyph(c, g, lettered(name));
    return c;
}

// Looks each cell up by its whole byte, not by its masked glyph number, so the result also shows
// what the compaction did with bit 7.
std::vector<std::uint8_t> renumbered(const std::vector<std::uint8_t>& codes, const Compaction& c)
{
    std::vector<std::uint8_t> out;
    for (const std::uint8_t code : codes)
        out.push_back(c.code[code]);
    return out;
}

// With keep left at its default no code is held back: in the examples that use it with a reach of
// 256, duplicates, unused and packed add up to all 256.
CompactRule rule(bool duplicates, bool unused, CompactOrder order, bool byUse, GlyphSpan keep = {}, int reach = 256)
{
    return {duplicates, unused, order, byUse, keep, reach};
}

TEST(CharsetCompact, WorkedExamples)
{
    // 0 empty, 1 A, 2 B, 3 A again, 4 C, 5 B again, D at 200, the rest
    // empty. The first map shows 3 5 4 4 1 5 4: A twice (as 3 and 1), B
    // twice (as 5), C three times; the second is ANTIC's, bit 7 COLPF3.
    const CharsetBuffer charset = charsetOf(".ABACB", {{200, 'D'}});
    const std::vector<std::uint8_t> map = {3, 5, 4, 4, 1, 5, 4};
    const std::vector<std::uint8_t> antic = {0x83, 0x05, 0x84, 0x86};
    // Of the three counts, duplicates are taken out first and unused glyphs are counted among what
    // remains. In "both, in order of first use" 251 glyphs go as duplicates, then the empty glyph
    // and D go as unused, and A, B and C stay: 251 + 2 + 3 = 256.
    struct Case {
        const char* what;
        CompactRule rule;
        // A reference to one of the two vectors above, which must outlive the table.
        const std::vector<std::uint8_t>& map;
        std::vector<std::uint8_t> codes;
        std::string glyphs;  // codes 0.. as letters; every glyph after them empty but D where it stays
        bool dStays;
        int duplicates, unused, packed;
    };
    // The first case traced: 3 becomes 1 (A), 5 becomes 2 (B), and every empty glyph becomes 0.
    // That leaves 0, 1, 2, 4 and 200, which move to codes 0 to 4, so C's code 4 turns into 3 and D
    // lands at 4.
    const Case cases[] = {
        {"duplicates: each to the first like it, the rest packed down", rule(true, false, CompactOrder::Code, false),
         map, {1, 2, 3, 3, 1, 2, 3}, ".ABCD", false, 251, 0, 5},
        {"unused: those the map shows, in their order", rule(false, true, CompactOrder::Code, false), map,
         {1, 3, 2, 2, 0, 3, 2}, "AACB", false, 0, 252, 4},
        {"sort by use: C three times, B twice, then the A's by code, the unused after them by code",
         rule(false, false, CompactOrder::Code, true), map, {3, 1, 0, 0, 2, 1, 0}, "CBAA.B", true, 0, 0, 256},
        {"both, in order of first use", rule(true, true, CompactOrder::FirstUse, false), map, {0, 1, 2, 2, 0, 1, 2},
         "ABC", false, 251, 2, 3},
        {"both, most used first, equals in order of first use", rule(true, true, CompactOrder::FirstUse, true), map,
         {1, 2, 0, 0, 1, 2, 0}, "CAB", false, 251, 2, 3},
        // 0 and 1 stay: the second A and the empty glyphs take their codes.
        {"both, keeping 0-1", rule(true, true, CompactOrder::FirstUse, false, {0, 1}), map, {1, 2, 3, 3, 1, 2, 3},
         ".ABC", false, 251, 1, 2},
        {"unused, keeping 2-3: packed around the kept range", rule(false, true, CompactOrder::Code, false, {2, 3}),
         map, {3, 4, 1, 1, 0, 4, 1}, "ACBAB", false, 0, 251, 3},
        {"ANTIC duplicates: bit 7 kept, glyphs 128-255 left alone",
         rule(true, false, CompactOrder::Code, false, {}, 128), antic, {0x81, 0x02, 0x83, 0x80}, ".ABC", true, 124, 0,
         4},
        {"ANTIC unused", rule(false, true, CompactOrder::Code, false, {}, 128), antic, {0x80, 0x02, 0x81, 0x83},
         "ACB.", true, 0, 124, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Compaction out = compactCharset(charset, c.map, c.rule);
        EXPECT_EQ(renumbered(c.map, out), c.codes);
        // Compares the whole buffer, so a glyph left behind after the packed ones fails here even
        // if no cell of the map shows it.
        EXPECT_EQ(out.charset, charsetOf(c.glyphs, c.dStays ? std::map<int, char>{{200, 'D'}} : std::map<int, char>{}));
        EXPECT_EQ(out.duplicates, c.duplicates);
        EXPECT_EQ(out.unused, c.unused);
        EXPECT_EQ(out.packed, c.packed);
    }
}

// ---- The slow reference, written from the definitions ---------------------

struct Reference {
    CharsetBuffer charset{};
    std::array<std::uint8_t, 256> code{};
};

// Works in stages that depend on each other: merge duplicates, count uses, choose and order the
// glyphs that stay, place them in the free codes, then derive the code table. The searches are
// plain linear ones, so that each rule can be read off directly. The mask relies on reach being a
// power of two, such as 128 or 256.
Reference referenceCompaction(const CharsetBuffer& charset, const std::vector<std::uint8_t>& cells, const CompactRule& r)
{
    const int reach = r.reach, mask = reach - 1;
    auto kept = [&](int g) { return g >= r.keep.first && g <= r.keep.last; };
    // What each glyph becomes before packing: itself, or, when duplicates go,
    // the first kept glyph like it, else the first glyph like it.
    std::vector<int> becomes(reach);
    // A kept glyph stays itself, even when it repeats another kept one. For the others the first
    // search prefers a kept twin at any code, higher ones included; the second runs on only if
    // that found nothing. Either way the target stands for itself, so one step through becomes is
    // enough.
    for (int g = 0; g < reach; ++g) {
        becomes[g] = g;
        if (!r.dropDuplicates || kept(g))
            continue;
        for (int h = 0; h < reach && becomes[g] == g; ++h)
            if (kept(h) && glyphOf(charset, h) == glyphOf(charset, g))
                becomes[g] = h;
        for (int h = 0; h < g && becomes[g] == g; ++h)
            if (glyphOf(charset, h) == glyphOf(charset, g))
                becomes[g] = h;
    }
    // Uses are counted after merging, so a glyph gets the uses of all its duplicates. In the
    // worked map A is shown once as 3 and once as 1; merged it has two uses and ties with B, where
    // unmerged each A would rank below B.
    std::vector<int> uses(reach);
    for (const std::uint8_t c : cells)
        ++uses[becomes[c & mask]];
    auto usesOf = [&](int g) { return uses[g]; };
    std::vector<int> left;
    // For first use, the glyphs the map shows go in as they are met. The loop after this one then
    // adds the remaining glyphs by code, skipping those already in; for code order that loop does
    // all the work.
    if (r.order == CompactOrder::FirstUse)
        for (const std::uint8_t c : cells) {
            const int g = becomes[c & mask];
            if (!kept(g) && std::find(left.begin(), left.end(), g) == left.end())
                left.push_back(g);
        }
    for (int g = 0; g < reach; ++g)
        if (!kept(g) && becomes[g] == g && (!r.dropUnused || usesOf(g) > 0) &&
            std::find(left.begin(), left.end(), g) == left.end())
            left.push_back(g);
    if (r.byUse) {  // the most used of those not yet taken, the earliest among equals
        std::vector<int> sorted;
        while (!left.empty()) {
            auto best = left.begin();
            // The strict comparison leaves the earlier of two equals in front, so ties keep the
            // order built above, whether by code or by first use.
            for (auto it = left.begin(); it != left.end(); ++it)
                if (usesOf(*it) > usesOf(*best))
                    best = it;
            sorted.push_back(*best);
            left.erase(best);
        }
        left = sorted;
    }
    // The codes open for packing, in ascending order. left holds distinct glyphs outside the kept
    // range, so it cannot be longer than slots.
    std::vector<int> slots;
    for (int c = 0; c < reach; ++c)
        if (!kept(c))
            slots.push_back(c);
    Reference out;
    out.charset = charset;
    // Reads from the untouched input and writes to the copy, so a glyph is not overwritten before
    // it has been moved. Codes after the last packed glyph are cleared.
    for (std::size_t i = 0; i < slots.size(); ++i)
        setGlyph(out.charset, slots[i], i < left.size() ? glyphOf(charset, left[i]) : Glyph{});
    // Covers all 256 bytes, not just those the map shows, because a code table has to answer for
    // any cell.
    for (int c = 0; c < 256; ++c) {
        const int g = c & mask;
        const int t = kept(g) ? g : becomes[g];
        int to = t;
        if (!kept(t)) {
            const auto at = std::find(left.begin(), left.end(), t);
            // A glyph dropped as unused is not in left, and its code goes to the first freed slot,
            // which is empty. That slot exists, since a dropped glyph leaves left shorter than
            // slots.
            to = slots[at != left.end() ? at - left.begin() : left.size()];
        }
        // Puts back the bits above the reach: with a reach of 128, 0x84 shows glyph 4, which moves
        // to 3, and the code becomes 0x83.
        out.code[c] = static_cast<std::uint8_t>((c & ~mask) | to);
    }
    return out;
}

// ---- Random charsets and maps ---------------------------------------------------

struct Sample {
    CharsetBuffer charset{};
    int columns = 1, rows = 1;
    std::vector<std::uint8_t> cells;  // row by row
    CharView view = CharView::HiRes;
    CompactRule rule;
};

// Glyphs from a small pool (so many repeat, the empty one among them), a map
// of a few codes, any view, rule and kept range.
Sample randomSample(unsigned seed)
{
    std::mt19937 rng(seed);
    Sample s;
    // The loop starts at 1, so pool[0] stays the empty glyph. A pool of one makes nearly the whole
    // charset empty.
    std::vector<Glyph> pool(1 + rng() % 24);
    for (std::size_t i = 1; i < pool.size(); ++i)
        for (auto& b : pool[i])
            b = static_cast<std::uint8_t>(rng() % 4 ? rng() : 0);
    for (int g = 0; g < 256; ++g) {
        Glyph glyph = pool[rng() % pool.size()];
        if (rng() % 4 == 0)
            for (auto& b : glyph)
                b = static_cast<std::uint8_t>(rng());
        setGlyph(s.charset, g, glyph);
    }
    s.view = charViews()[rng() % charViews().size()].view;
    s.columns = 1 + static_cast<int>(rng() % 80);
    s.rows = 1 + static_cast<int>(rng() % (rng() % 2 ? 50 : 6));
    // At most 48 different codes are shown, so even with a reach of 128 some glyphs are unused in
    // each sample.
    std::vector<std::uint8_t> shown(1 + rng() % 48);
    for (auto& c : shown)
        c = static_cast<std::uint8_t>(rng());
    for (int i = 0; i < s.columns * s.rows; ++i)
        s.cells.push_back(shown[rng() % shown.size()]);
    CompactRule& r = s.rule;
    // The reach must come from the view: the picture is drawn in that view, and a rule with
    // another reach would renumber by glyphs the view does not show.
    r.reach = charViewInfo(s.view).mapGlyphMask + 1;
    r.dropDuplicates = rng() % 2;
    r.dropUnused = rng() % 2;
    r.order = rng() % 2 ? CompactOrder::FirstUse : CompactOrder::Code;
    r.byUse = rng() % 2;
    // A quarter of the samples keep nothing, a quarter the text glyphs and the rest a random span
    // inside the reach, its ends put in order.
    switch (rng() % 4) {
    case 0: r.keep = {}; break;
    case 1: r.keep = kTextGlyphs; break;
    default: {
        const int a = static_cast<int>(rng() % r.reach), b = static_cast<int>(rng() % r.reach);
        r.keep = {std::min(a, b), std::max(a, b)};
    }
    }
    return s;
}

// Both pictures of a sample take their colours from a fresh state with the same view, so they can
// differ only through the charset and the cells.
RgbImage pictureOf(const Sample& s, const CharsetBuffer& charset, const std::vector<std::uint8_t>& cells)
{
    EditorState state;
    state.charView = s.view;
    return drawMapPictureInView(charset, cells, s.columns, s.rows, false, viewColours(state), 1);
}

// The sizes are compared first; only then is it sound to read as many pixels from b as a has.
bool samePixels(const RgbImage& a, const RgbImage& b)
{
    return a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.data(), a.data() + std::size_t(a.width()) * a.height(), b.data());
}

TEST(CharsetCompact, MatchesTheReferenceAndKeepsItsLawsOverRandomCharsetsAndMaps)
{
    for (unsigned seed = 1; seed <= 400; ++seed) {
        const Sample s = randomSample(seed);
        const CompactRule& r = s.rule;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", view " + std::string(charViewInfo(s.view).name) +
                     ", keep " + std::to_string(r.keep.first) + "-" + std::to_string(r.keep.last) +
                     (r.dropDuplicates ? ", duplicates" : "") + (r.dropUnused ? ", unused" : "") +
                     (r.byUse ? ", by use" : ""));
        const Compaction c = compactCharset(s.charset, s.cells, r);
        const Reference ref = referenceCompaction(s.charset, s.cells, r);
        // These stop the test at the first sample that differs. The laws below do not use the
        // reference, so they would also catch a mistake that both implementations share.
        ASSERT_EQ(c.charset, ref.charset);
        ASSERT_EQ(c.code, ref.code);

        // The map looks the same, pixel for pixel, in its view.
        const std::vector<std::uint8_t> after = renumbered(s.cells, c);
        ASSERT_TRUE(samePixels(pictureOf(s, s.charset, s.cells), pictureOf(s, c.charset, after)));

        const int mask = r.reach - 1;
        std::vector<int> slots;
        for (int g = 0; g < r.reach; ++g)
            if (!r.keep.contains(g))
                slots.push_back(g);
        ASSERT_LE(c.packed, static_cast<int>(slots.size()));
        // When the kept range covers the whole reach there is no free code, and firstCode is the
        // reach itself.
        EXPECT_EQ(c.firstCode, slots.empty() ? r.reach : slots[0]);
        std::map<int, int> uses;
        for (const std::uint8_t code : after)
            ++uses[code & mask];
        // The kept range and what lies beyond the map's reach stay; so does bit 7 in ANTIC.
        for (int g = 0; g < 256; ++g) {
            if (r.keep.contains(g) || g >= r.reach) {
                EXPECT_EQ(glyphOf(c.charset, g), glyphOf(s.charset, g)) << g;
            }
            EXPECT_EQ(c.code[g] & ~mask, g & ~mask) << g;
            if (r.keep.contains(g & mask)) {
                EXPECT_EQ(c.code[g], g);
            }
        }
        // Multisets, because without dropping duplicates the number of copies matters as well as
        // which glyphs are there.
        std::multiset<Glyph> leftGlyphs, wasGlyphs;
        for (int i = 0; i < static_cast<int>(slots.size()); ++i) {
            const int g = slots[i];
            if (i >= c.packed) {
                EXPECT_TRUE(emptyGlyph(c.charset, g)) << "freed code " << g;
                continue;
            }
            leftGlyphs.insert(glyphOf(c.charset, g));
            if (r.dropUnused) {
                EXPECT_GT(uses[g], 0) << "unused glyph " << g << " left";
            }
            if (r.byUse && i > 0) {
                EXPECT_GE(uses[slots[i - 1]], uses[g]) << "glyph " << g << " used more than the one before it";
            }
        }
        // Sorting by use overrides this order, so it is checked only without it. The codes met
        // along the renumbered map must then be the first free slots in turn.
        if (r.order == CompactOrder::FirstUse && !r.byUse) {
            std::vector<int> seen;
            for (const std::uint8_t code : after)
                if (!r.keep.contains(code & mask) && std::find(seen.begin(), seen.end(), code & mask) == seen.end())
                    seen.push_back(code & mask);
            EXPECT_TRUE(std::equal(seen.begin(), seen.end(), slots.begin())) << "not in order of first use";
        }
        for (int g : slots)
            wasGlyphs.insert(glyphOf(s.charset, g));
        if (r.dropDuplicates)
            for (int i = 0; i < c.packed; ++i) {
                EXPECT_EQ(leftGlyphs.count(glyphOf(c.charset, slots[i])), 1u) << "a glyph left twice at " << slots[i];
                // Starting from 0 at the lowest keeps glyphOf from reading before the buffer when
                // the span begins below it.
                for (int k = std::max(r.keep.first, 0); k <= r.keep.last; ++k)
                    EXPECT_NE(glyphOf(c.charset, slots[i]), glyphOf(c.charset, k)) << slots[i] << " repeats kept " << k;
            }
        // A duplicate may have merged into a kept glyph, so the kept ones join both sides, and
        // plain sets ignore how many copies there were.
        if (r.dropDuplicates && !r.dropUnused) {
            std::set<Glyph> before(wasGlyphs.begin(), wasGlyphs.end()), now(leftGlyphs.begin(), leftGlyphs.end());
            for (int k = std::max(r.keep.first, 0); k <= r.keep.last; ++k) {
                before.insert(glyphOf(s.charset, k));
                now.insert(glyphOf(c.charset, k));
            }
            EXPECT_EQ(now, before) << "a glyph lost with its duplicates";
        }
        if (!r.dropDuplicates && !r.dropUnused) {
            EXPECT_EQ(leftGlyphs, wasGlyphs) << "sorting lost or made glyphs";
        }
        // Each free code is accounted for exactly once, as a duplicate, an unused glyph or a
        // packed one.
        EXPECT_EQ(c.duplicates + c.unused + c.packed, static_cast<int>(slots.size()));
    }
}

// The editor's commands: the active map counts, every cell of the capacity
// is renumbered (a cell outside whose glyph went as unused shows an empty
// one), the cells' colours stay, the charset and the map are drawn again.
TEST(CharsetCompact, TheEditorsCommandsRenumberTheWholeMapCapacity)
{
    const Sample sample = randomSample(7);
    for (const CharView view : {CharView::HiRes, CharView::Antic4})
        for (const bool keepText : {false, true})
            for (const CompactCommand command :
                 {CompactCommand::RemoveDuplicates, CompactCommand::RemoveUnused, CompactCommand::SortByUse}) {
                SCOPED_TRACE(std::string(charViewInfo(view).name) + (keepText ? ", keep 0-63" : "") + ", command " +
                             std::to_string(static_cast<int>(command)));
                EditorState state;
                state.charset = sample.charset;
                state.charView = view;
                state.compactKeepsText = keepText;
                state.mapWidth = 40;
                state.mapHeight = 24;
                std::mt19937 rng(3);
                // Codes 0..39 inside, 0..79 outside; half of them with bit 7.
                for (int x = 0; x < kMapColumns; ++x)
                    for (int y = 0; y < kMapRows; ++y)
                        mapCell(state, x, y) = static_cast<std::int32_t>(rng() % (x < 40 && y < 24 ? 40 : 80) +
                                                                         (rng() % 2) * 128);
                // Random colours make it visible if a command moves or clears any of them.
                for (auto& colour : state.cellColours)
                    colour = static_cast<std::uint8_t>(rng());
                const EditorState before = state;
                testing::RecordingHost host;

                const CompactRule r = compactRuleOf(state, command);
                EXPECT_EQ(r.reach, view == CharView::HiRes ? 256 : 128);
                EXPECT_EQ(r.keep.contains(0), keepText);
                EXPECT_EQ(r.keep.contains(63), keepText);
                EXPECT_FALSE(r.keep.contains(64));
                compactGlyphs(state, host, command);

                // The list must match exactly: the charset is refreshed before the map is redrawn,
                // and no other recorded display call is made.
                EXPECT_EQ(host.calls, (std::vector<std::string>{"refresh", "redraw"}));
                EXPECT_EQ(state.cellColours, before.cellColours);
                const int mask = r.reach - 1;
                int emptied = 0;
                for (int x = 0; x < kMapColumns; ++x)
                    for (int y = 0; y < kMapRows; ++y) {
                        const int was = mapCell(before, x, y), now = mapCell(state, x, y);
                        ASSERT_EQ(now & ~mask, was & ~mask);
                        const Glyph shown = glyphOf(state.charset, now & mask);
                        // Compares glyph bytes rather than codes, since a cell may well get a new
                        // code as long as it looks the same.
                        if (shown == glyphOf(before.charset, was & mask))
                            continue;
                        // Only a glyph that went as unused, outside the active area.
                        ASSERT_EQ(command, CompactCommand::RemoveUnused) << x << "," << y;
                        ASSERT_FALSE(x < 40 && y < 24) << x << "," << y;
                        EXPECT_EQ(shown, Glyph{});
                        ++emptied;
                    }
                if (command == CompactCommand::RemoveUnused) {
                    // Guards the test itself: without an emptied cell, the checks on cells outside
                    // the active area would pass without having run.
                    EXPECT_GT(emptied, 0) << "the sample has no cell outside with an unused glyph";
                }
            }
}

}  // namespace
}  // namespace tilvero
