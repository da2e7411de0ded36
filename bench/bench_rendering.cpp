// Rendering benchmarks: the charset refresh, the map redraw and the pointer
// feedback, each beside the reference bench/run divides it by (memset or
// memcpy of the bytes it writes, and a plain QPainter renderer). The full
// cases forget what the pictures show before each call, so they render whole;
// the incremental ones time what a pointer movement costs.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/null_platform.h"
#include "bench/qt_baseline.h"
#include "core/map_block.h"
#include "core/text_codes.h"
#include "ui/rendering.h"

namespace tilvero::bench {
namespace {

enum class Charset { AllSet, Text };

constexpr std::size_t kOverviewBytes = 256 * 256 * sizeof(std::uint32_t);
constexpr std::size_t kEditorBytes = 128 * 128 * sizeof(std::uint32_t);
constexpr std::size_t mapBytes(int width, int height)
{
    return std::size_t(16 * width) * std::size_t(16 * height) * sizeof(std::uint32_t);
}
// A refresh writes the overview image, the overview canvas, the editor and the map.
constexpr std::size_t refreshBytes(int width, int height)
{
    return 2 * kOverviewBytes + kEditorBytes + mapBytes(width, height);
}

// Made-up but shaped like a text font: control codes and 127 empty, 33..126
// five-pixel-wide shapes on rows 1..6, 128..255 the inverse of 0..127.
void fillTextCharset(EditorState& s)
{
    for (int g = 33; g < 127; ++g) {
        std::uint32_t h = std::uint32_t(g) * 2654435761u;
        for (int r = 1; r < 7; ++r) {
            h = h * 1103515245u + 12345u;
            glyphRow(s, g, r) = static_cast<std::uint8_t>(((h >> 16) & 0x1F) << 2);
        }
    }
    for (int g = 128; g < 256; ++g)
        for (int r = 0; r < 8; ++r)
            glyphRow(s, g, r) = static_cast<std::uint8_t>(~glyphRow(s, g - 128, r));
}

std::unique_ptr<EditorState> makeState(Charset charset, int width = 80, int height = 50)
{
    auto s = std::make_unique<EditorState>();
    initEditorState(*s, "/tmp/");
    buildBitReverseTable(*s);
    fillCharacterMapInitial(*s);
    s->mapWindowAvailable = true;
    s->mapWidth = width;
    s->mapHeight = height;
    s->colorBit0 = {16, 32, 64};
    s->colorBit1 = {240, 220, 160};
    s->currentChar = 65;
    s->cursorColumn = 1;
    s->cursorRow = 4;
    if (charset == Charset::AllSet)
        s->charset.fill(0xFF);
    else
        fillTextCharset(*s);
    return s;
}

struct Fixture {
    explicit Fixture(Charset charset, int width = 80, int height = 50)
        : state(makeState(charset, width, height)), renderer(*state, platform)
    {
        renderer.prepareMapCanvas();
    }
    std::unique_ptr<EditorState> state;
    NullPlatform platform;
    Renderer renderer;
};

void keep(const RgbImage& image)
{
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
}

void refreshCharset(benchmark::State& st, Charset charset, CharView view)
{
    Fixture f(charset);
    f.state->charView = view;
    f.renderer.prepareMapCanvas();
    for (auto _ : st) {
        f.renderer.invalidate();
        f.renderer.refreshCharset();
        keep(f.renderer.mapCanvas);
    }
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(refreshBytes(80, 50 * charViewInfo(view).mapRowRepeat)));
}

// A paint stroke's refresh: one pixel of the current glyph flips, with the
// initial map contents (the current glyph fills one of its columns); or
// nothing changed, as while the pointer stays on one editor pixel.
void refreshCharsetIncremental(benchmark::State& st, bool changePixel)
{
    Fixture f(Charset::Text);
    fillCharacterMapInitial(*f.state);
    f.state->mapWidth = 80;
    f.state->mapHeight = 50;
    f.renderer.refreshCharset();
    int bit = 0;
    for (auto _ : st) {
        if (changePixel) {
            glyphRow(*f.state, f.state->currentChar, (bit >> 3) & 7) ^= static_cast<std::uint8_t>(0x80 >> (bit & 7));
            ++bit;
        }
        f.renderer.refreshCharset();
        keep(f.renderer.mapCanvas);
    }
}

void qtBaseline(benchmark::State& st, Charset charset)
{
    auto state = makeState(charset);
    QtBaselineRenderer baseline;
    for (auto _ : st) {
        baseline.refreshCharset(*state);
        benchmark::DoNotOptimize(baseline.mapCanvas.constBits());
        benchmark::ClobberMemory();
    }
}

void redrawMap(benchmark::State& st, int width, int height)
{
    Fixture f(Charset::Text, width, height);
    for (auto _ : st) {
        f.renderer.invalidate();
        f.renderer.redrawMap();
        keep(f.renderer.mapCanvas);
    }
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(mapBytes(width, height)));
}

// Stamping an 80 x 50 block over the whole 80 x 50 map and the redraw that
// follows, every cell a new code each time (two blocks in turn); with
// floating, the block floats as a paste leaves it and moves a cell before
// each stamp, as under the pointer: the redraw of the move shows it (every
// cell changes), and the stamp changes no pixel.
void stampBlock80x50(benchmark::State& st, bool floating)
{
    Fixture f(Charset::Text);
    fillCharacterMapInitial(*f.state);
    f.state->mapWidth = 80;
    f.state->mapHeight = 50;
    MapBlock blocks[2];
    for (int b = 0; b < 2; ++b) {
        blocks[b].columns = 80;
        blocks[b].rows = 50;
        for (int i = 0; i < 80 * 50; ++i) {
            blocks[b].codes.push_back(static_cast<std::uint8_t>(33 + (i * 7 + 40 * b) % 94));
            blocks[b].colours.push_back(kStartCellColour);
        }
    }
    if (floating)
        f.state->floatingBlock = blocks[0];
    f.renderer.redrawMap();
    int turn = 0;
    for (auto _ : st) {
        if (floating) {
            // As moveFloatingBlock and stampFloatingBlock do it.
            f.state->floatingColumn = turn & 1;
            f.renderer.redrawMap();
            tilvero::stampBlock(*f.state, f.state->floatingBlock, f.state->floatingColumn, 0, false);
        } else {
            tilvero::stampBlock(*f.state, blocks[turn & 1], 0, 0, false);
            f.renderer.redrawMap();
        }
        ++turn;
        keep(f.renderer.mapCanvas);
    }
}

// The colour bytes of a coloured screen: a PC text screen of bands of
// background colours, the foreground changing every five columns and from
// band to band (the 8 x 16 attribute bytes of the CGA's colours, in runs
// along each row, as ANSI art and title screens have them); or, the worst
// case, the next byte in every cell, so that each of the 256 has its own
// paint and a cell never shares its neighbour's.
enum class CellColouring { Screen, EveryCell };

// With `rebuilt`, the machine turns from the PC to the Spectrum and back
// before each redraw, so every paint in use is built again, as when "Cell
// colours" is checked or another machine chosen.
void redrawMapColoured(benchmark::State& st, CellColouring colouring, bool rebuilt)
{
    Fixture f(Charset::Text);
    f.state->cellColoursShown = true;  // the start machine, the CGA, keeps a colour a cell
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 80; ++x)
            cellColour(*f.state, x, y) = colouring == CellColouring::Screen
                                             ? static_cast<std::uint8_t>((y / 7 % 8) << 4 | (x / 5 + y / 7) % 16)
                                             : static_cast<std::uint8_t>(x + 80 * y);
    const int pc = f.state->textMachine;
    const int spectrum = textCodesIndex("zx");
    for (auto _ : st) {
        if (rebuilt)
            f.state->textMachine = f.state->textMachine == pc ? spectrum : pc;
        f.renderer.invalidate();
        f.renderer.redrawMap();
        keep(f.renderer.mapCanvas);
    }
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(mapBytes(80, 50)));
}

// Cache-line aligned: glibc's memcpy runs some twenty times slower on some
// CPUs when source and target differ by 16 bytes modulo 64, and the floor
// must not depend on where the heap happened to put a buffer.
struct AlignedBuffer {
    explicit AlignedBuffer(std::size_t bytes)
        : size(bytes), data(static_cast<unsigned char*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64)), &std::free)
    {
        std::memset(data.get(), 1, size);
    }
    std::size_t size;
    std::unique_ptr<unsigned char, decltype(&std::free)> data;
};

void memsetBytes(benchmark::State& st, std::size_t bytes)
{
    AlignedBuffer buffer(bytes);
    int value = 0;
    for (auto _ : st) {
        std::memset(buffer.data.get(), ++value & 0xFF, bytes);
        benchmark::DoNotOptimize(buffer.data.get());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(bytes));
}

void memcpyOverview(benchmark::State& st)
{
    AlignedBuffer source(kOverviewBytes), target(kOverviewBytes);
    for (auto _ : st) {
        std::memcpy(target.data.get(), source.data.get(), kOverviewBytes);
        benchmark::DoNotOptimize(target.data.get());
        benchmark::DoNotOptimize(source.data.get());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(kOverviewBytes));
}

void overviewHover(benchmark::State& st)
{
    Fixture f(Charset::Text);
    f.renderer.refreshCharset();
    int px = 0;
    for (auto _ : st) {
        f.renderer.showOverviewHover(px, 100);
        px = (px + 7) & 255;
        keep(f.renderer.overviewCanvas);
    }
}

void dragPreview(benchmark::State& st)
{
    Fixture f(Charset::Text);
    f.renderer.refreshCharset();
    f.state->dragSource = 65;
    int px = 0;
    for (auto _ : st) {
        f.renderer.showDragPreview(px, 100);
        px = (px + 7) & 255;
        keep(f.renderer.overviewCanvas);
    }
}

// The comparison with the baseline means nothing unless both draw the same.
bool baselineDrawsTheSamePictures()
{
    for (Charset charset : {Charset::AllSet, Charset::Text}) {
        Fixture f(charset);
        f.renderer.refreshCharset();
        QtBaselineRenderer baseline;
        baseline.refreshCharset(*f.state);
        const auto same = [](const RgbImage& ours, const QImage& theirs, int width, int height) {
            for (int y = 0; y < height; ++y)
                if (std::memcmp(ours.row(y), theirs.constScanLine(y), std::size_t(width) * 4) != 0)
                    return false;
            return true;
        };
        if (!same(f.renderer.overviewImage(), baseline.overviewImage, 256, 256) ||
            !same(f.renderer.overviewCanvas, baseline.overviewCanvas, 256, 256) ||
            !same(f.renderer.editorCanvas, baseline.editorCanvas, 128, 128) ||
            !same(f.renderer.mapCanvas, baseline.mapCanvas, 1280, 800))
            return false;
    }
    return true;
}

void registerBenchmarks()
{
    using benchmark::RegisterBenchmark;
    RegisterBenchmark("refreshCharset/all_set", refreshCharset, Charset::AllSet, CharView::HiRes);
    RegisterBenchmark("refreshCharset/text", refreshCharset, Charset::Text, CharView::HiRes);
    for (const CharViewInfo& view : charViews())
        if (isFourColour(view.view))
            RegisterBenchmark(("refreshCharset/text_" + std::string(view.name)).c_str(), refreshCharset, Charset::Text,
                              view.view);
    RegisterBenchmark("memset/refresh_bytes_double_height_map", memsetBytes, refreshBytes(80, 100));
    RegisterBenchmark("refreshCharset/incremental_one_pixel", refreshCharsetIncremental, true);
    RegisterBenchmark("refreshCharset/incremental_unchanged", refreshCharsetIncremental, false);
    RegisterBenchmark("memset/refresh_bytes", memsetBytes, refreshBytes(80, 50));
    RegisterBenchmark("qt_baseline/all_set", qtBaseline, Charset::AllSet);
    RegisterBenchmark("qt_baseline/text", qtBaseline, Charset::Text);
    for (auto [w, h] : {std::pair{32, 24}, std::pair{40, 24}, std::pair{40, 25}, std::pair{80, 50}, std::pair{64, 30}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        RegisterBenchmark(("redrawMap/" + size).c_str(), redrawMap, w, h);
        RegisterBenchmark(("memset/map_" + size).c_str(), memsetBytes, mapBytes(w, h));
    }
    RegisterBenchmark("redrawMap/80x50_cell_colours", redrawMapColoured, CellColouring::Screen, false);
    RegisterBenchmark("redrawMap/80x50_cell_colours_every_cell", redrawMapColoured, CellColouring::EveryCell, false);
    RegisterBenchmark("redrawMap/80x50_cell_colours_rebuilt", redrawMapColoured, CellColouring::Screen, true);
    RegisterBenchmark("stampBlock/80x50", stampBlock80x50, false);
    RegisterBenchmark("stampBlock/80x50_floating", stampBlock80x50, true);
    RegisterBenchmark("showOverviewHover", overviewHover);
    RegisterBenchmark("showDragPreview", dragPreview);
    RegisterBenchmark("memcpy/overview_image", memcpyOverview);
}

}  // namespace
}  // namespace tilvero::bench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    if (!tilvero::bench::baselineDrawsTheSamePictures()) {
        std::fprintf(stderr, "tilvero_bench: the QPainter baseline and the renderer draw different pictures\n");
        return 1;
    }
    tilvero::bench::registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
