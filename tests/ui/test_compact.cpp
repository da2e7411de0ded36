// The "Compact" commands through the editor's event path: each leaves the
// map window's picture pixel for pixel as it was, in every view and with
// the cells' colours shown, is one undo step, and Ctrl+Z brings back the
// glyphs, every cell and the pictures; "Keep 0-63" is a check mark and no step.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tests/support/editor_data.h"
#include "tests/support/fake_platform.h"
#include "ui/commands.h"
#include "ui/editor.h"

namespace tilvero {
namespace {

using testing::FakePlatform;

// The map canvas as the window shows it: the active area only.
std::vector<std::uint32_t> shownMap(Editor& editor)
{
    const RgbImage& image = editor.renderer().mapCanvas;
    const MapSize size = activeMapSize(editor.state());
    const int width = 16 * size.columns, height = editor.renderer().mapCellHeight() * size.rows;
    std::vector<std::uint32_t> out;
    for (int y = 0; y < std::min(height, image.height()); ++y)
        out.insert(out.end(), image.row(y), image.row(y) + std::min(width, image.width()));
    return out;
}

std::vector<std::uint32_t> overview(Editor& editor)
{
    const RgbImage image = editor.renderer().overviewImage();
    return {image.data(), image.data() + std::size_t(image.width()) * image.height()};
}

class CompactCommands : public ::testing::Test {
protected:
    // Glyphs from a pool of 23 (so most repeat, the empty one among them),
    // a 40 x 25 map of a few codes inside and outside its active area,
    // random cell colours.
    void start(int view, bool colours)
    {
        platform = std::make_unique<FakePlatform>();
        editor = std::make_unique<Editor>(*platform);
        editor->startUp({}, dir.path());
        std::mt19937 rng(11);
        std::vector<std::uint8_t> pool(23 * 8);
        for (std::size_t i = 8; i < pool.size(); ++i)
            pool[i] = static_cast<std::uint8_t>(rng());
        EditorState& s = editor->state();
        for (int g = 0; g < kGlyphCount; ++g) {
            const std::size_t from = 8 * (rng() % 23);
            for (int r = 0; r < 8; ++r)
                glyphRow(s, g, r) = g % 5 == 0 ? static_cast<std::uint8_t>(rng()) : pool[from + r];
        }
        // 60 codes: in ANTIC's 128 glyphs too, some are unused.
        std::vector<std::int32_t> codes(60);
        for (auto& c : codes)
            c = static_cast<std::int32_t>(rng() % 256);
        for (auto& cell : s.characterMap)
            cell = codes[rng() % codes.size()];
        for (auto& colour : s.cellColours)
            colour = static_cast<std::uint8_t>(rng());
        menu(CmdMapSize40x25);  // shows the map window
        menu(view);
        if (colours) {
            menu(CmdMachineC64);
            menu(CmdCellColours);
        }
        editor->refreshCharset();
        editor->redrawMap();
    }
    void menu(int command) { editor->handleEvent(EditorEvent::menu(command)); }
    testing::EditorData data() const { return testing::dataOf(editor->state()); }

    fuzzing::TempDir dir;
    std::unique_ptr<FakePlatform> platform;
    std::unique_ptr<Editor> editor;
};

TEST_F(CompactCommands, EachKeepsTheMapsPictureAndIsOneUndoStep)
{
    struct View {
        int command;
        bool colours;
    };
    for (const View view : {View{CmdViewHiRes, false}, View{CmdViewHiRes, true}, View{CmdViewC64Multicolour, true},
                            View{CmdViewAntic4, false}, View{CmdViewAntic5, false}})
        for (const bool keep : {false, true})
            for (const int command : {CmdRemoveDuplicateGlyphs, CmdRemoveUnusedGlyphs, CmdSortGlyphsByUse}) {
                SCOPED_TRACE(std::string(commandText(command)) + " in view " + std::string(commandText(view.command)) +
                             (view.colours ? " with cell colours" : "") + (keep ? ", keeping 0-63" : ""));
                start(view.command, view.colours);
                if (keep)
                    menu(CmdKeepTextGlyphs);
                ASSERT_EQ(editor->state().compactKeepsText, keep);
                const testing::EditorData before = data();
                const std::vector<std::uint32_t> mapBefore = shownMap(*editor), overviewBefore = overview(*editor);
                ASSERT_FALSE(mapBefore.empty());
                const std::size_t steps = editor->history().undoSteps();

                menu(command);
                const testing::EditorData after = data();
                ASSERT_NE(after.charset, before.charset) << "the sample leaves nothing to compact";
                EXPECT_EQ(after.cellColours, before.cellColours);
                EXPECT_TRUE(shownMap(*editor) == mapBefore) << "the map's picture changed";
                // Drawn whole from the new data, not only from what changed.
                editor->renderer().invalidate();
                editor->redrawMap();
                EXPECT_TRUE(shownMap(*editor) == mapBefore) << "the map's picture drawn whole changed";
                EXPECT_EQ(editor->history().undoSteps(), steps + 1);
                if (keep) {
                    EXPECT_TRUE(std::equal(after.charset.begin(), after.charset.begin() + 8 * 64, before.charset.begin()));
                }

                menu(CmdUndo);
                EXPECT_TRUE(data() == before);
                EXPECT_TRUE(shownMap(*editor) == mapBefore);
                EXPECT_TRUE(overview(*editor) == overviewBefore);
                menu(CmdRedo);
                EXPECT_TRUE(data() == after);
                EXPECT_TRUE(shownMap(*editor) == mapBefore);
            }
}

TEST_F(CompactCommands, KeepIsACheckMarkAndNoStep)
{
    start(CmdViewHiRes, false);
    EXPECT_FALSE(platform->menuChecked[CmdKeepTextGlyphs]);
    menu(CmdKeepTextGlyphs);
    EXPECT_TRUE(editor->state().compactKeepsText);
    EXPECT_TRUE(platform->menuChecked[CmdKeepTextGlyphs]);
    menu(CmdKeepTextGlyphs);
    EXPECT_FALSE(editor->state().compactKeepsText);
    EXPECT_FALSE(platform->menuChecked[CmdKeepTextGlyphs]);
    EXPECT_EQ(editor->history().undoSteps(), 0u);
}

}  // namespace
}  // namespace tilvero
