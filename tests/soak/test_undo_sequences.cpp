// Random sequences of events from the soak's generator, undo and redo among
// them: at the end of every session, and every few hundred events within
// one, undoing everything gives the session's start data byte for byte, and
// redoing everything the data it had reached.
//
// TILVERO_UNDO_SEED replays a run; TILVERO_UNDO_EVENTS sets its length.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "tests/soak/soak_env.h"
#include "tests/support/editor_data.h"

namespace tilvero {
namespace {

using testing::EditorData;
using testing::envNumber;

// Glyphs and cells only: a colour picked in the chooser is no step, so the
// colours a run ends with need not be those it started with (a built-in
// charset's colours coming back with its step is the unit tests' to show).
EditorData dataOf(const Editor& editor)
{
    EditorData data = testing::dataOf(editor.state());
    data.colorBit0 = data.colorBit1 = Rgb{};
    return data;
}

TEST(UndoSequences, UndoingEverythingGivesTheStartAndRedoingEverythingTheEnd)
{
    const std::uint64_t seed = envNumber("TILVERO_UNDO_SEED", 77031);
#ifdef TILVERO_UNDER_ASAN
    const std::uint64_t events = envNumber("TILVERO_UNDO_EVENTS", 8000);
#else
    const std::uint64_t events = envNumber("TILVERO_UNDO_EVENTS", 40000);
#endif
    fuzzing::TempDir dir;
    const std::string sandbox = dir.file("sandbox");
    std::filesystem::create_directory(sandbox);
    fuzzing::populateSandbox(sandbox);

    fuzzing::ByteSource source(seed);
    EditorData start{};
    fuzzing::EventRunner runner(source, sandbox, [&start](Editor& editor) { start = dataOf(editor); });

    std::uint64_t undone = 0, checks = 0;
    auto check = [&](std::uint64_t i) {
        Editor& editor = runner.editor();
        const History& history = editor.history();
        // Redo first closes a stroke under way; then every step still to redo.
        editor.redo();
        while (history.redoSteps() > 0)
            editor.redo();
        const EditorData end = dataOf(editor);
        const std::size_t n = history.undoSteps();
        for (std::size_t k = 0; k < n; ++k)
            editor.undo();
        ASSERT_TRUE(dataOf(editor) == start) << "undoing " << n << " steps after event " << i << " with seed " << seed;
        editor.undo();
        ASSERT_TRUE(dataOf(editor) == start) << "an undo past the first step changed data";
        for (std::size_t k = 0; k < n; ++k)
            editor.redo();
        ASSERT_TRUE(dataOf(editor) == end) << "redoing " << n << " steps after event " << i << " with seed " << seed;
        undone += n;
        ++checks;
    };

    for (std::uint64_t i = 0; i < events; ++i) {
        if (auto broken = runner.step())
            FAIL() << "event " << i << " (" << runner.lastStep() << "): " << *broken;
        if (!runner.editor().running() || i % 300 == 299) {
            check(i);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
    std::printf("undo sequences: seed %llu, %llu events, %llu checks, %llu steps undone and redone\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(events),
                static_cast<unsigned long long>(checks), static_cast<unsigned long long>(undone));
    // The generator changes data often enough that a run without steps means
    // recording is broken, not that the run was quiet.
    EXPECT_GT(undone, events / 20);
}

}  // namespace
}  // namespace tilvero
