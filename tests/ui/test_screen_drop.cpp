// Screen files dropped on the map through the editor's event path: the
// Spectrum's SCREEN$ and tape, their codes, colours and charset the map's,
// the machine and "Cell colours" following, one undo step; a bad file one
// message box and nothing changed; names a charset or map takes are left alone.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "convert/pc_screen.h"
#include "convert/zx_screen.h"
#include "core/cell_colours.h"
#include "core/charset_picture.h"
#include "core/text_codes.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/editor_data.h"
#include "tests/support/fake_platform.h"
#include "ui/commands.h"
#include "ui/editor.h"

namespace tilvero {
namespace {

class ScreenDrop : public ::testing::Test {
protected:
    ScreenDrop()
    {
        editor.startUp({}, dir.path());
        editor.handleEvent(EditorEvent::menu(CmdMapSize40x24));
        platform.messages.clear();
    }
    EditorState& state() { return editor.state(); }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = dir.file(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // A Spectrum screen of `kinds` random glyphs in random attributes.
    Screen spectrumScreen(unsigned seed, int kinds)
    {
        std::mt19937 rng(seed);
        Screen s;
        s.columns = 32;
        s.rows = 24;
        s.model = CellColourModel::Spectrum;
        for (auto& b : s.charset)
            b = static_cast<std::uint8_t>(rng());
        for (int i = 0; i < 32 * 24; ++i) {
            s.codes.push_back(static_cast<std::uint8_t>(rng() % kinds));
            s.colours.push_back(static_cast<std::uint8_t>(rng()));
        }
        return s;
    }
    // The map's picture as the machine shows it, from the editor's state.
    RgbImage shown(int columns, int rows)
    {
        std::vector<std::uint8_t> codes, colours;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                codes.push_back(static_cast<std::uint8_t>(mapCell(state(), x, y)));
                colours.push_back(cellColour(state(), x, y));
            }
        return drawColouredMapPicture(state().charset, codes, colours, columns, rows, false, cellColourModel(state()),
                                      CharView::HiRes, std::span(state().c64Colours).first(3), 1);
    }
    static bool same(const RgbImage& a, const RgbImage& b)
    {
        if (a.width() != b.width() || a.height() != b.height())
            return false;
        for (int y = 0; y < a.height(); ++y)
            if (!std::equal(a.row(y), a.row(y) + a.width(), b.row(y)))
                return false;
        return true;
    }
    void drop(const std::string& path) { editor.handleEvent(EditorEvent::drop(MapCanvasGadget, path)); }

    fuzzing::TempDir dir;
    testing::FakePlatform platform;
    Editor editor{platform};
};

TEST_F(ScreenDrop, ASpectrumScreenOrTapeBecomesTheMapInItsColoursAsOneStep)
{
    const Screen screen = spectrumScreen(7, 90);
    const RgbImage wanted = drawColouredMapPicture(screen.charset, screen.codes, screen.colours, 32, 24, false,
                                                   CellColourModel::Spectrum, CharView::HiRes, {}, 1);
    for (const char* name : {"title.scr", "TITLE.TAP"}) {
        SCOPED_TRACE(name);
        const testing::EditorData before = testing::dataOf(state());
        const bool tape = std::string(name).ends_with("TAP");
        const auto bytes = tape ? convert::writeTap(screen, {"title"}) : convert::writeScr(screen, {});
        drop(write(name, bytes));
        EXPECT_TRUE(platform.messages.empty());
        EXPECT_EQ(state().mapWidth, 32);
        EXPECT_EQ(state().mapHeight, 24);
        EXPECT_EQ(currentTextCodes(state()).name, "zx");
        EXPECT_TRUE(state().cellColoursShown);
        EXPECT_TRUE(platform.menuChecked[CmdCellColours]);
        EXPECT_TRUE(same(shown(32, 24), wanted));
        if (tape)  // a tape brings its charset, which draws every cell: the codes are the screen's own
            EXPECT_EQ(state().charset, screen.charset);
        // Ctrl+Z gives back the map, its colours and the charset as they were.
        editor.handleEvent(EditorEvent::menu(CmdUndo));
        EXPECT_TRUE(testing::dataOf(state()) == before);
        editor.handleEvent(EditorEvent::menu(CmdRedo));
        EXPECT_TRUE(same(shown(32, 24), wanted));
        editor.handleEvent(EditorEvent::menu(CmdUndo));
    }
}

// A PC screen of 80 x 25 cells: XBin brings its font, ANSI is drawn in the
// charset the editor has; both take the 80 x 50 map, the rows below them
// the space in white on black.
TEST_F(ScreenDrop, APcScreenTakesTheMapThatHoldsItInItsOwnFontOrTheEditors)
{
    std::mt19937 rng(80);
    Screen screen;
    screen.columns = 80;
    screen.rows = 25;
    screen.model = CellColourModel::Pc;
    for (auto& b : screen.charset)
        b = static_cast<std::uint8_t>(rng());
    for (int i = 0; i < 80 * 25; ++i) {
        screen.codes.push_back(static_cast<std::uint8_t>('A' + rng() % 26));
        screen.colours.push_back(static_cast<std::uint8_t>(rng() & 0x7F));
    }
    editor.handleEvent(EditorEvent::menu(CmdCharsetZxSpectrum));  // another machine's colours: the drop changes it
    const CharsetBuffer editorCharset = state().charset;
    for (const char* name : {"art.xb", "art.ans"}) {
        SCOPED_TRACE(name);
        const bool xbin = std::string(name).ends_with("xb");
        drop(write(name, xbin ? convert::writeXBin(screen, {}) : convert::writeAnsi(screen, {})));
        ASSERT_TRUE(platform.messages.empty()) << platform.messages[0].text;
        EXPECT_EQ(currentTextCodes(state()).name, "cga");
        EXPECT_EQ(state().charset, xbin ? screen.charset : editorCharset);
        EXPECT_EQ(state().mapWidth, 80);
        EXPECT_EQ(state().mapHeight, 50);
        int wrong = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 80; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * 80 + x;
                wrong += mapCell(state(), x, y) != (y < 25 ? screen.codes[at] : 32);
                wrong += cellColour(state(), x, y) != (y < 25 ? screen.colours[at] : kStartCellColour);
            }
        EXPECT_EQ(wrong, 0);
        editor.handleEvent(EditorEvent::menu(CmdUndo));
        EXPECT_EQ(currentTextCodes(state()).name, "zx");
    }
}

TEST_F(ScreenDrop, MoreCellsThanGlyphsAskBeforeTheyAreMergedAndABadFileChangesNothing)
{
    // Every cell its own random glyph: 768 distinct cells.
    const Screen screen = spectrumScreen(3, 256);
    Screen noisy = screen;
    std::mt19937 rng(5);
    const auto scr = convert::writeScr(noisy, {});
    std::vector<std::uint8_t> bytes = scr;
    for (std::size_t i = 0; i < convert::kZxBitmapBytes; ++i)
        bytes[i] = static_cast<std::uint8_t>(rng());
    const std::string path = write("noise.scr", bytes);
    const testing::EditorData before = testing::dataOf(state());
    drop(path);  // No to the question: nothing changes
    ASSERT_EQ(platform.questions.size(), 1u);
    EXPECT_EQ(platform.questions[0].title, "Screen");
    EXPECT_TRUE(testing::dataOf(state()) == before);
    platform.yesNoAnswers.push_back(true);
    drop(path);
    EXPECT_EQ(state().mapWidth, 32);
    EXPECT_NE(testing::dataOf(state()), before);

    // A SCREEN$ of another size, a tape cut short: one box, nothing changed.
    const testing::EditorData merged = testing::dataOf(state());
    for (const auto& [name, file] : {std::pair{"short.scr", std::vector<std::uint8_t>(scr.begin(), scr.end() - 1)},
                                     std::pair{"cut.tap", std::vector<std::uint8_t>(40, 0x13)}}) {
        platform.messages.clear();
        drop(write(name, file));
        ASSERT_EQ(platform.messages.size(), 1u) << name;
        EXPECT_EQ(platform.messages[0].title, "Screen") << name;
        EXPECT_TRUE(testing::dataOf(state()) == merged) << name;
    }
    // A .bin on the map is a map as ever: its bytes the cells.
    platform.messages.clear();
    drop(write("level.bin", std::vector<std::uint8_t>(10, 65)));
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(mapCell(state(), 9, 0), 65);
}

}  // namespace
}  // namespace tilvero
