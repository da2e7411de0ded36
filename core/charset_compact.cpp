/*
 * Shrinks or reorders a charset and renumbers the map codes to match. compactCharset works in
 * stages that depend on each other: it finds each glyph's representative, counts uses by
 * representative, selects and orders the glyphs left, writes them to the codes outside the kept
 * range, and builds the code table from where they landed. It leaves its inputs alone.
 * compactGlyphs applies it to the editor: it collects the active map's codes, takes a rule from
 * compactRuleOf, then stores the new charset, renumbers the cells and has the host redraw.
 */
#include "core/charset_compact.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>
#include <vector>

#include "core/char_view.h"

namespace tilvero {

Compaction compactCharset(const CharsetBuffer& charset, std::span<const std::uint8_t> usedCodes,
                          const CompactRule& rule)
{
    // A reach other than 128 is treated as 256, so that reach - 1 is a mask of low bits.
    const int reach = rule.reach == kGlyphCount / 2 ? kGlyphCount / 2 : kGlyphCount;
    const int mask = reach - 1;
    // Clipping leaves the default span 0..-1 empty, and a span wholly above the reach becomes
    // empty too: 200..255 with reach 128 turns into 200..127.
    const GlyphSpan keep{std::max(rule.keep.first, 0), std::min(rule.keep.last, reach - 1)};

    // A glyph as one word: equal glyphs are equal words.
    std::array<std::uint64_t, kGlyphCount> value{};
    // The word's value depends on the machine's byte order, which does no harm: words are compared
    // just to group equal glyphs, and a matching memcpy writes them back.
    std::memcpy(value.data(), charset.data(), sizeof value);

    // Each glyph's representative: itself, or the glyph it repeats (a kept
    // one where there is one, else the first).
    std::array<std::uint8_t, kGlyphCount> rep{};
    std::iota(rep.begin(), rep.end(), 0);
    if (rule.dropDuplicates) {
        std::array<std::uint16_t, kGlyphCount> byValue{};
        std::iota(byValue.begin(), byValue.begin() + reach, 0);
        // Breaking ties by code puts the lowest code first in each run of equal glyphs, which
        // makes the choice of target below predictable.
        std::sort(byValue.begin(), byValue.begin() + reach, [&](int a, int b) {
            return value[a] != value[b] ? value[a] < value[b] : a < b;
        });
        for (int i = 0; i < reach;) {
            int j = i + 1;
            while (j < reach && value[byValue[j]] == value[byValue[i]])
                ++j;
            int target = byValue[i];
            for (int k = i; k < j; ++k)
                if (keep.contains(byValue[k])) {
                    target = byValue[k];
                    break;
                }
            // Kept glyphs stay their own representatives even when they repeat one another. With
            // 32..63 kept and glyphs 5, 40, 50 and 90 alike, the target is 40: 5 and 90 are mapped
            // to it, and 50 stays.
            for (int k = i; k < j; ++k)
                if (!keep.contains(byValue[k]))
                    rep[byValue[k]] = static_cast<std::uint8_t>(target);
            i = j;
        }
    }

    std::array<int, kGlyphCount> uses{}, firstUse{};
    firstUse.fill(INT_MAX);
    for (std::size_t at = 0; at < usedCodes.size(); ++at) {
        // Counting at the representative means a cell showing a duplicate keeps the glyph that
        // replaces it from being dropped as unused. With reach 128, code 0x85 counts for glyph 5.
        const int r = rep[usedCodes[at] & mask];
        if (uses[r]++ == 0)
            firstUse[r] = static_cast<int>(at);
    }

    Compaction out;
    std::array<std::uint8_t, kGlyphCount> left{};  // the glyphs left outside the kept range, in their new order
    int n = 0;
    for (int g = 0; g < reach; ++g) {
        if (keep.contains(g))
            continue;
        if (rep[g] != g)
            ++out.duplicates;
        else if (rule.dropUnused && uses[g] == 0)
            ++out.unused;
        else
            left[n++] = static_cast<std::uint8_t>(g);
    }
    // Glyphs with no use hold INT_MAX and so sort last, and the stable sort leaves them in code
    // order.
    if (rule.order == CompactOrder::FirstUse)
        std::stable_sort(left.begin(), left.begin() + n, [&](int a, int b) { return firstUse[a] < firstUse[b]; });
    // This sort has to come second: being stable, it makes the use count the main key and keeps
    // the previous order among equals. Glyphs 70, 71, 72 used 3, 7, 3 times become 71, 70, 72.
    if (rule.byUse)
        std::stable_sort(left.begin(), left.begin() + n, [&](int a, int b) { return uses[a] > uses[b]; });

    std::array<std::uint8_t, kGlyphCount> slot{};  // the codes outside the kept range, lowest first
    int slots = 0;
    for (int c = 0; c < reach; ++c)
        if (!keep.contains(c))
            slot[slots++] = static_cast<std::uint8_t>(c);
    out.packed = n;
    out.firstCode = slots > 0 ? slot[0] : reach;

    out.charset = charset;
    std::array<int, kGlyphCount> placed{};  // a glyph left -> its new code; -1: dropped
    placed.fill(-1);
    for (int i = 0; i < slots; ++i) {
        // Both lists come from the same codes outside the kept range, so n never exceeds slots.
        // The slots past n are filled with zero bytes.
        const std::uint64_t glyph = i < n ? value[left[i]] : 0;
        std::memcpy(&out.charset[8 * std::size_t{slot[i]}], &glyph, 8);
        if (i < n)
            placed[left[i]] = slot[i];
    }
    // A glyph is dropped only where n < slots, so the first freed code exists then.
    const int freed = n < slots ? slot[n] : 0;
    std::array<int, kGlyphCount> glyphTo{};
    for (int g = 0; g < reach; ++g) {
        const int r = rep[g];
        // The kept tests come first because kept glyphs are never entered in placed and would
        // otherwise be sent to the freed code.
        glyphTo[g] = keep.contains(g) ? g : keep.contains(r) ? r : placed[r] >= 0 ? placed[r] : freed;
    }
    // Bits above the mask are carried over: with reach 128 and glyph 5 moved to 70, code 0x85
    // becomes 0xC6.
    for (int c = 0; c < kGlyphCount; ++c)
        out.code[c] = static_cast<std::uint8_t>((c & ~mask) | glyphTo[c & mask]);
    return out;
}

CompactRule compactRuleOf(const EditorState& state, CompactCommand command)
{
    CompactRule rule;
    rule.dropDuplicates = command == CompactCommand::RemoveDuplicates;
    rule.dropUnused = command == CompactCommand::RemoveUnused;
    rule.byUse = command == CompactCommand::SortByUse;
    rule.keep = state.compactKeepsText ? kTextGlyphs : GlyphSpan{};
    // The sum is made in int, so a mask of 0xFF gives 256 rather than wrapping to 0, and 0x7F
    // gives 128.
    rule.reach = charViewInfo(state.charView).mapGlyphMask + 1;
    return rule;
}

void compactGlyphs(EditorState& state, EditorHost& host, CompactCommand command)
{
    const MapSize area = activeMapSize(state);
    std::vector<std::uint8_t> used;
    used.reserve(static_cast<std::size_t>(area.columns) * area.rows);
    // Rows form the outer loop because compactCharset takes the position in this list as the order
    // of first use.
    for (int y = 0; y < area.rows; ++y)
        for (int x = 0; x < area.columns; ++x)
            used.push_back(static_cast<std::uint8_t>(mapCell(state, x, y)));
    const Compaction c = compactCharset(state.charset, used, compactRuleOf(state, command));
    state.charset = c.charset;
    // The renderer reads a cell's low byte; whatever lies above it stays.
    for (std::int32_t& cell : state.characterMap)
        cell = (cell & ~0xFF) | c.code[cell & 0xFF];
    // Glyphs and cell codes have both changed, and the picture is right again only when both are
    // shown anew.
    host.refreshCharset();
    host.redrawMap();
}

}  // namespace tilvero
