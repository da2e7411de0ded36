// Undo and redo of the largest steps, beside the refresh they trigger, timed
// the same way in the same run: a fill of the whole 80 x 50 map (the map
// redraw) and an invert of the range 0..255 (the charset refresh, which
// redraws the 80 x 50 map too). Each iteration times one call alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/null_platform.h"
#include "ui/commands.h"
#include "ui/editor.h"

namespace tilvero::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Session {
    NullPlatform platform;
    Editor editor{platform};
    CharsetBuffer charsetBefore{}, charsetAfter{};
    CharacterMap mapBefore{}, mapAfter{};

    explicit Session(bool fill)
    {
        editor.startUp({}, "/tmp");
        editor.handleEvent(EditorEvent::menu(CmdCharsetIbmCga));
        editor.handleEvent(EditorEvent::menu(CmdMapSize80x50));
        charsetBefore = editor.state().charset;
        mapBefore = editor.state().characterMap;
        if (fill) {
            editor.state().currentChar = 1;  // a smiley into every cell, where the codes 32..111 were
            editor.handleEvent(EditorEvent::menu(CmdFillMap));
        } else {
            editor.controlValueChanged(RangeCheckBoxGadget, 1);
            editor.controlValueChanged(RangeBeginTrackBarGadget, 0);
            editor.controlValueChanged(RangeEndTrackBarGadget, 255);
            editor.handleEvent(EditorEvent::menu(CmdInvert));
        }
        charsetAfter = editor.state().charset;
        mapAfter = editor.state().characterMap;
    }
};

Session& session(bool fill)
{
    static Session& fillSession = *new Session(true);
    static Session& invertSession = *new Session(false);
    return fill ? fillSession : invertSession;
}

enum class Step { Fill, Invert };

// Undo or redo of the step alone; the other direction, untimed, returns to
// where the next iteration starts.
void undoOrRedo(benchmark::State& bench, Step step, bool undo)
{
    Editor& e = session(step == Step::Fill).editor;
    if (!undo)
        e.undo();
    for (auto _ : bench) {
        const auto t0 = Clock::now();
        undo ? e.undo() : e.redo();
        const auto t1 = Clock::now();
        undo ? e.redo() : e.undo();
        bench.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (!undo)
        e.redo();
}

// The same pictures drawn by the refresh alone, the data set directly: the
// map redraw after the fill, the charset refresh after the invert; timed
// towards the data after the step (what redo draws) or before it (undo).
void refreshAlone(benchmark::State& bench, Step step, bool towardsAfter)
{
    Session& s = session(step == Step::Fill);
    EditorState& state = s.editor.state();
    auto set = [&](bool after) {
        if (step == Step::Fill)
            state.characterMap = after ? s.mapAfter : s.mapBefore;
        else
            state.charset = after ? s.charsetAfter : s.charsetBefore;
    };
    auto refresh = [&] { step == Step::Fill ? s.editor.redrawMap() : s.editor.refreshCharset(); };
    for (auto _ : bench) {
        set(!towardsAfter);
        refresh();
        set(towardsAfter);
        const auto t0 = Clock::now();
        refresh();
        bench.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    set(true);
    refresh();
}

BENCHMARK_CAPTURE(undoOrRedo, fill, Step::Fill, true)->Name("undo/fill_80x50")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(undoOrRedo, fill, Step::Fill, false)->Name("redo/fill_80x50")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(refreshAlone, fill, Step::Fill, true)->Name("undo_reference/redrawMap_after_fill_80x50")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(refreshAlone, fill, Step::Fill, false)->Name("undo_reference/redrawMap_before_fill_80x50")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(undoOrRedo, invert, Step::Invert, true)->Name("undo/invert_range_0_255")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(undoOrRedo, invert, Step::Invert, false)->Name("redo/invert_range_0_255")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(refreshAlone, invert, Step::Invert, true)->Name("undo_reference/refreshCharset_after_invert_0_255")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(refreshAlone, invert, Step::Invert, false)->Name("undo_reference/refreshCharset_before_invert_0_255")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tilvero::bench
