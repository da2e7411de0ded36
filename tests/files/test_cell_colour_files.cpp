// The cells' colours as a file of their own: the active map's cells row by
// row, saved, loaded through Open and a drop by the name's ".col", and
// refused at any other size.
#include "tests/files/test_file_ops_fixture.h"

#include <sys/stat.h>

namespace tilvero {
namespace {

using testing::Bytes;
using testing::FileOpsTest;
using testing::Message;
using testing::pattern;
using testing::readBytes;
using testing::writeBytes;

TEST_F(FileOpsTest, CellColoursSaveAndLoadRowByRowAsTheMap)
{
    state.mapWidth = 32;
    state.mapHeight = 24;
    for (int x = 0; x < kMapColumns; ++x)
        for (int y = 0; y < kMapRows; ++y)
            cellColour(state, x, y) = static_cast<std::uint8_t>(x * 5 + y * 3);
    state.mapFilePath = file("title.map");
    chooseFile(file("title"));

    saveCellColours(state, host);

    ASSERT_EQ(host.saveRequests.size(), 1u);
    EXPECT_EQ(host.saveRequests[0].title, "Please choose file to save");
    EXPECT_EQ(host.saveRequests[0].defaultPath, file("title.col"));
    EXPECT_EQ(host.saveRequests[0].patterns, "Cell colours (*.col)|*.col");
    const Bytes saved = readBytes(file("title.col"));  // the extension rule
    ASSERT_EQ(saved.size(), 768u);
    for (int i = 0; i < 768; ++i)
        ASSERT_EQ(saved[i], cellColour(state, i % 32, i / 32)) << i;

    // Loaded in another editor: the active cells take the bytes, the others
    // keep theirs, and the colours are shown.
    EditorState target;
    initEditorState(target, dir);
    target.mapWidth = 32;
    target.mapHeight = 24;
    loadCellColours(target, host, file("title.col"));
    for (int x = 0; x < kMapColumns; ++x)
        for (int y = 0; y < kMapRows; ++y)
            ASSERT_EQ(cellColour(target, x, y), x < 32 && y < 24 ? saved[32 * y + x] : kStartCellColour) << x << "," << y;
    EXPECT_TRUE(target.cellColoursShown);
    EXPECT_EQ(target.characterMap, EditorState{}.characterMap);  // no code changed
    EXPECT_EQ(host.mapRedraws, 1);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(FileOpsTest, CellColoursOfAnotherSizeOrNoFileAreRefusedAndChangeNothing)
{
    state.mapWidth = 32;
    state.mapHeight = 24;
    writeBytes(file("short.col"), pattern(767));
    writeBytes(file("long.col"), pattern(769));
    ASSERT_EQ(::mkfifo(file("fifo.col").c_str(), 0600), 0);
    for (const char* name : {"short.col", "long.col", "missing.col", "fifo.col"}) {
        host.messages.clear();
        loadCellColours(state, host, file(name));
        const bool wrongSize = std::string(name) == "short.col" || std::string(name) == "long.col";
        EXPECT_EQ(host.messages, (std::vector<Message>{{"Open File", (wrongSize ? "not the map's size:" : "unable to open:") + file(name)}}))
            << name;
        EXPECT_EQ(state.cellColours, before.cellColours) << name;
        EXPECT_FALSE(state.cellColoursShown) << name;
    }
    EXPECT_EQ(host.mapRedraws, 0);
}

TEST_F(FileOpsTest, OpenAndTheMapsDropTakeCellColoursByTheirName)
{
    state.mapWidth = 32;
    state.mapHeight = 24;
    writeBytes(file("screen.COL"), pattern(768, 9));
    // Whichever pattern the requester had selected.
    for (int patternIndex : {0, 1}) {
        state.cellColours = before.cellColours;
        chooseFile(file("screen.COL"), patternIndex);
        openFile(state, host);
        EXPECT_EQ(cellColour(state, 31, 23), pattern(768, 9)[767]) << patternIndex;
        EXPECT_EQ(state.charset, before.charset);
        EXPECT_EQ(state.characterMap, before.characterMap);
    }
    state.cellColours = before.cellColours;
    handleFileDrop(state, host, DropCanvas::Map, file("screen.COL"));
    EXPECT_EQ(cellColour(state, 0, 0), pattern(768, 9)[0]);
    EXPECT_EQ(state.characterMap, before.characterMap);
    // On the overview a .col is a font, as any other file.
    handleFileDrop(state, host, DropCanvas::Overview, file("screen.COL"));
    EXPECT_NE(state.charset, before.charset);
    EXPECT_FALSE(isCellColourFile("a.col\nb.col"));
    EXPECT_FALSE(isCellColourFile("col"));
}

}  // namespace
}  // namespace tilvero
