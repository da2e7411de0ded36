// Compaction of all 256 glyphs over a full 80 x 50 map: the editor's three
// commands (the active map counted, every cell of the capacity renumbered;
// the charset refresh and map redraw they end in are timed elsewhere) and
// the converter's rule, duplicates and unused glyphs dropped in order of
// first use. Half the glyphs repeat another; the map shows 200 of the codes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "core/charset_compact.h"

namespace tilvero::bench {
namespace {

// Accepts the display calls and does nothing.
class NullHost final : public EditorHost {
public:
    void refreshCharset() override {}
    void redrawMap() override {}
    void updateRangeLabels() override {}
    void showRangeTrackBars() override {}
    void showDragMode() override {}
    void showMapGrid() override {}
    void showMapSize() override {}
    void messageBox(std::string_view, std::string_view, std::string_view) override {}
    bool askYesNo(std::string_view, std::string_view) override { return false; }
    FileChoice openRequester(const FileRequest&) override { return {}; }
    FileChoice saveRequester(const FileRequest&) override { return {}; }
    ClipboardPort& clipboard() override { std::abort(); }
};

EditorState sampleState()
{
    EditorState s;
    std::mt19937 rng(1);
    std::vector<std::uint8_t> pool(128 * 8);
    for (auto& b : pool)
        b = static_cast<std::uint8_t>(rng());
    for (int g = 0; g < kGlyphCount; ++g) {
        const std::size_t from = 8 * (rng() % 128);
        for (int r = 0; r < 8; ++r)
            glyphRow(s, g, r) = pool[from + r];
    }
    s.mapWidth = 80;
    s.mapHeight = 50;
    for (int i = 0; i < kMapCells; ++i)
        s.characterMap[i] = static_cast<std::int32_t>(rng() % 200);
    return s;
}

// Each iteration starts again from the sample's glyphs and cells (their copy,
// some 18 kB, is timed with it).
void command(benchmark::State& bench, CompactCommand which)
{
    const EditorState sample = sampleState();
    EditorState state = sample;
    NullHost host;
    for (auto _ : bench) {
        state.charset = sample.charset;
        state.characterMap = sample.characterMap;
        compactGlyphs(state, host, which);
        benchmark::DoNotOptimize(state.characterMap.data());
    }
}

void removeDuplicates(benchmark::State& s) { command(s, CompactCommand::RemoveDuplicates); }
void removeUnused(benchmark::State& s) { command(s, CompactCommand::RemoveUnused); }
void sortByUse(benchmark::State& s) { command(s, CompactCommand::SortByUse); }

void converterRule(benchmark::State& bench)
{
    const EditorState sample = sampleState();
    std::vector<std::uint8_t> cells;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 80; ++x)
            cells.push_back(static_cast<std::uint8_t>(mapCell(sample, x, y)));
    CompactRule rule;
    rule.dropDuplicates = rule.dropUnused = true;
    rule.order = CompactOrder::FirstUse;
    for (auto _ : bench) {
        Compaction c = compactCharset(sample.charset, cells, rule);
        benchmark::DoNotOptimize(c.code.data());
    }
}

BENCHMARK(removeDuplicates)->Name("compact/remove_duplicates_256_80x50");
BENCHMARK(removeUnused)->Name("compact/remove_unused_256_80x50");
BENCHMARK(sortByUse)->Name("compact/sort_by_use_256_80x50");
BENCHMARK(converterRule)->Name("compact/converter_256_80x50");

}  // namespace
}  // namespace tilvero::bench
