// A picture dropped on the editor in a four-colour view is read as that
// view shows the bytes: a screen on the map in cells of 4 x 8 wide pixels,
// a sheet on the overview pair by pair, both in the view's colours.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "convert/formats.h"
#include "core/charset_picture.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/fake_platform.h"
#include "ui/commands.h"
#include "ui/editor.h"

namespace tilvero {
namespace {

// Checks that drawing and importing are inverse in a four-colour view. Random glyphs and codes are
// drawn in the view's colours, written as PNG files and dropped on the map and then on the
// overview. The map import is judged by drawing its result again, the sheet import by comparing
// the charset byte for byte.
class FourColourDrop : public ::testing::Test {
protected:
    FourColourDrop() { editor.startUp({}, dir.path()); }
    // The stream is closed when the function returns, so the file is complete before the editor is
    // told of it.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = dir.file(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Declared before the editor, which starts up in this directory, and so removed after the
    // editor is gone.
    fuzzing::TempDir dir;
    testing::FakePlatform platform;
    Editor editor{platform};
};

TEST_F(FourColourDrop, ScreensAndSheetsAreReadInTheView)
{
    // A fixed seed gives the same glyphs and codes on every run.
    std::mt19937 random(22);
    CharsetBuffer glyphs{};
    for (auto& b : glyphs)
        b = static_cast<std::uint8_t>(random());
    // Codes stay below 100, so the screen has at most 100 distinct cells and fits into 256 glyphs
    // without merging.
    std::vector<std::uint8_t> codes(40 * 25);
    for (auto& c : codes)
        c = static_cast<std::uint8_t>(random() % 100);
    for (int command : {CmdViewC64Multicolour, CmdViewAntic5}) {
        SCOPED_TRACE(command);
        editor.handleEvent(EditorEvent::menu(command));
        EditorState& s = editor.state();
        // Taken after the view is set, and used for both drawings, so they differ only if the
        // imported data does.
        const ViewColours colours = viewColours(s);
        const RgbImage screen = drawMapPictureInView(glyphs, codes, 40, 25, false, colours, 2);
        editor.handleEvent(EditorEvent::drop(MapCanvasGadget, write("screen.png", convert::encodePng(screen))));
        EXPECT_TRUE(platform.messages.empty());
        ASSERT_EQ(s.mapWidth, 40);
        ASSERT_EQ(s.mapHeight, 25);
        std::vector<std::uint8_t> imported;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 40; ++x)
                imported.push_back(static_cast<std::uint8_t>(mapCell(s, x, y)));
        // The import may number its glyphs differently, so the codes are not compared with the
        // original ones; the picture drawn from them has to match pixel for pixel.
        const RgbImage again = drawMapPictureInView(s.charset, imported, 40, 25, false, colours, 2);
        ASSERT_EQ(again.height(), screen.height());
        EXPECT_TRUE(std::equal(again.data(), again.data() + std::size_t(again.width()) * again.height(), screen.data()));

        const RgbImage sheet = drawCharsetSheetInView(glyphs, colours, 2);
        editor.handleEvent(EditorEvent::drop(OverviewCanvasGadget, write("sheet.png", convert::encodePng(sheet))));
        EXPECT_TRUE(platform.messages.empty());
        // In a sheet the position of a glyph is its number, so the original bytes must come back
        // exactly, replacing the charset that the screen drop left.
        EXPECT_EQ(s.charset, glyphs);
    }
}

}  // namespace
}  // namespace tilvero
