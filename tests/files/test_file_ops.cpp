// Font and map loading and saving, the requesters, drops and the two
// remembered paths.
#include "tests/files/test_file_ops_fixture.h"

namespace tilvero::testing {
namespace {

// Compared whole with the recorded question, so both title and text must match character for
// character.
const Message kZxQuestion{"ZX font", "Do yo want to place at pos #32?"};

// ---- Font loading ----

class ZxFontTest : public FileOpsTest {
protected:
    // Loads a 768-byte font at glyph 200, answering the question with yes.
    Bytes loadAnswering(bool yes)
    {
        // 768 bytes are 96 glyphs, but from glyph 200 only 56 remain, so the two answers lead to
        // visibly different results.
        selectGlyph(200);
        const Bytes font = pattern(768);
        writeBytes(file("zx.fnt"), font);
        // The answer is queued before the load, because loadFont asks its question during the
        // call.
        host.yesNoAnswers.push_back(yes);
        loadFont(state, host, file("zx.fnt"));
        EXPECT_EQ(host.questions, std::vector<Message>{kZxQuestion});
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(state.lastDirectory, dir);
        return font;
    }
};

TEST_F(ZxFontTest, AnsweredYesGoesToGlyph32AndMovesTheCursor)
{
    const Bytes font = loadAnswering(true);

    // The cursor follows the glyph in an overview 16 glyphs wide: 32 % 16 = 0 and 32 / 16 = 2.
    EXPECT_EQ(state.currentChar, 32);
    EXPECT_EQ(state.cursorColumn, 0);
    EXPECT_EQ(state.cursorRow, 2);
    // Glyph 32 starts at byte 32 * 8 = 256 and the font ends at 256 + 768 = 1024, so the bytes on
    // both sides must be as before.
    EXPECT_EQ(charsetBytes(256, 768), font);
    EXPECT_EQ(charsetBytes(0, 256), charsetBytesBefore(0, 256));
    EXPECT_EQ(charsetBytes(1024, 1024), charsetBytesBefore(1024, 1024));
}

TEST_F(ZxFontTest, AnsweredNoLoadsWhatFitsFromTheCursor)
{
    const Bytes font = loadAnswering(false);

    EXPECT_EQ(state.currentChar, 200);
    EXPECT_EQ(state.cursorColumn, 200 % 16);
    EXPECT_EQ(state.cursorRow, 200 / 16);
    // Glyph 200 starts at byte 1600, which leaves 2048 - 1600 = 448 bytes; the font's last 320 are
    // dropped without a message.
    EXPECT_EQ(charsetBytes(1600, 448), Bytes(font.begin(), font.begin() + 448));
    EXPECT_EQ(charsetBytes(0, 1600), charsetBytesBefore(0, 1600));
}

TEST_F(FileOpsTest, OnlyA768ByteFontAsksTheQuestion)
{
    // One byte either side of 768, and a larger size that is also whole glyphs: the question
    // depends on the exact length.
    for (int size : {767, 769, 1024}) {
        writeBytes(file("f.fnt"), pattern(size));
        loadFont(state, host, file("f.fnt"));
    }
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(FileOpsTest, FullFontAtGlyph32FillsUpToTheEndOfTheBuffer)
{
    selectGlyph(32);
    const Bytes font = pattern(2048);
    writeBytes(file("ibm.fnt"), font);

    loadFont(state, host, file("ibm.fnt"));

    // From byte 256 there is room for 2048 - 256 = 1792 bytes, so the last 32 glyphs of the font
    // are cut off.
    EXPECT_EQ(charsetBytes(256, 1792), Bytes(font.begin(), font.begin() + 1792));
    EXPECT_EQ(charsetBytes(0, 256), charsetBytesBefore(0, 256));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(FileOpsTest, FiveByteFontReplacesOnlyTheFirstRowsOfTheGlyph)
{
    selectGlyph(65);
    const Bytes font{1, 2, 3, 4, 5};
    writeBytes(file("five.fnt"), font);

    loadFont(state, host, file("five.fnt"));

    // Glyph 65 starts at byte 520. Bytes 520 to 524 are replaced, while its last three rows and
    // everything after them stay: a font need not be whole glyphs.
    EXPECT_EQ(charsetBytes(8 * 65, 5), font);
    EXPECT_EQ(charsetBytes(8 * 65 + 5, 2048 - 8 * 65 - 5), charsetBytesBefore(8 * 65 + 5, 2048 - 8 * 65 - 5));
    EXPECT_EQ(charsetBytes(0, 8 * 65), charsetBytesBefore(0, 8 * 65));
}

TEST_F(FileOpsTest, EmptyOrMissingFontShowsNoFileAndChangesNothing)
{
    writeBytes(file("empty.fnt"), {});
    // A directory the files are not in, so that a failed load which still updated it would be
    // noticed.
    state.lastDirectory = "/elsewhere/";
    for (const std::string name : {"empty.fnt", "missing.fnt"}) {
        // Cleared for each name, so that each load is checked for exactly one message of its own.
        host.messages.clear();
        loadFont(state, host, file(name));
        EXPECT_EQ(host.messages, (std::vector<Message>{{"No file", file(name)}})) << name;
    }
    EXPECT_EQ(state.charset, before.charset);
    EXPECT_EQ(state.lastDirectory, "/elsewhere/");
    EXPECT_EQ(host.refreshes, 0);  // the caller refreshes, not the load
}

TEST_F(FileOpsTest, FontPathOfSpacesDoesNothingAtAll)
{
    // An empty path or one of spaces is ignored silently, unlike a missing file, which gets a "No
    // file" message.
    for (const std::string path : {"", " ", "    "})
        loadFont(state, host, path);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(state.charset, before.charset);
}

TEST_F(FileOpsTest, FontPathIsUsedWithItsSpaces)
{
    const Bytes font = pattern(8);
    writeBytes(file(" padded.fnt "), font);

    loadFont(state, host, file(" padded.fnt "));
    EXPECT_EQ(charsetBytes(0, 8), font);

    // The message quotes the path with its leading space, so the path is not trimmed for the
    // report either.
    loadFont(state, host, " " + file("padded.fnt"));
    EXPECT_EQ(host.messages, (std::vector<Message>{{"No file", " " + file("padded.fnt")}}));
}

// ---- Font saving ----

TEST_F(FileOpsTest, FontSaveWritesTheGlyphsFromTheCursor)
{
    selectGlyph(160);
    chooseFile(file("zx"));

    saveFile(state, host, 768);

    ASSERT_EQ(host.saveRequests.size(), 1u);
    EXPECT_EQ(host.saveRequests[0].title, "Please choose file to save");
    EXPECT_EQ(host.saveRequests[0].defaultPath, dir);
    EXPECT_EQ(host.saveRequests[0].patterns, "Font (*.fnt)|*.fnt");
    // Glyph 160 starts at byte 1280, and 1280 + 768 = 2048 is exactly the end of the charset. The
    // chosen name had no extension, so the file is found under zx.fnt.
    EXPECT_EQ(readBytes(file("zx.fnt")), charsetBytes(1280, 768));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(FileOpsTest, FontSaveRunningPastGlyph255IsOutOfSizeBeforeAnyRequester)
{
    struct Case {
        int length;
        int glyph;
        bool fits;
    };
    // A save fits while 8 * glyph + length is at most 2048: 768 bytes from glyph 160 end at 2048,
    // from 161 at 2056. The pairs sit on either side of that limit for each length.
    for (const Case c : {Case{768, 160, true}, Case{768, 161, false}, Case{1024, 128, true}, Case{1024, 129, false},
                         Case{2048, 0, true}, Case{2048, 1, false}, Case{2048, 255, false}}) {
        // A host for each case, because a refused save never takes its queued file choice, which
        // would otherwise be left for the next case.
        FakeHost fresh;
        selectGlyph(c.glyph);
        state.lastDirectory = "/before/";
        fresh.fileChoices.push_back({file("out"), 0});

        saveFile(state, fresh, c.length);

        const std::string label = std::to_string(c.length) + " at " + std::to_string(c.glyph);
        if (c.fits) {
            EXPECT_TRUE(fresh.messages.empty()) << label;
            EXPECT_EQ(readBytes(file("out.fnt")).size(), static_cast<std::size_t>(c.length)) << label;
            EXPECT_EQ(state.lastDirectory, dir) << label;
        } else {
            EXPECT_EQ(fresh.messages, (std::vector<Message>{{"Save File", "out of size"}})) << label;
            EXPECT_TRUE(fresh.saveRequests.empty()) << label;
            EXPECT_EQ(state.lastDirectory, "/before/") << label;
        }
        // Removed so that the next case cannot pass on this one's file. After a refused save there
        // is nothing to remove, which is not an error.
        std::filesystem::remove(file("out.fnt"));
    }
}

TEST(ExtensionRule, ComparesTheLastFourCharactersIgnoringCase)
{
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // The dot counts as one of the four characters, so "xfnt" and "x.fn" both get the extension
    // added. Names shorter than four characters cannot match, and an empty path becomes the
    // extension alone. A match in another case keeps its spelling.
    for (const Case c : {
             Case{"/d/font", ".fnt", "/d/font.fnt"},
             Case{"/d/font.fnt", ".fnt", "/d/font.fnt"},
             Case{"/d/FONT.FNT", ".fnt", "/d/FONT.FNT"},
             Case{"/d/a.FnT", ".fnt", "/d/a.FnT"},
             Case{"/d/x.bmp", ".fnt", "/d/x.bmp.fnt"},
             Case{"/d/x.fn", ".fnt", "/d/x.fn.fnt"},
             Case{"/d/xfnt", ".fnt", "/d/xfnt.fnt"},
             Case{".fnt", ".fnt", ".fnt"},
             Case{"fnt", ".fnt", "fnt.fnt"},
             Case{"a", ".map", "a.map"},
             Case{"", ".bmp", ".bmp"},
             Case{"/d/pic.BMP", ".bmp", "/d/pic.BMP"},
             Case{"/d/m.map", ".map", "/d/m.map"},
             Case{"/d/m.fnt", ".map", "/d/m.fnt.map"},
         })
        EXPECT_EQ(withExtension(c.path, c.extension), c.expected) << c.path << " " << c.extension;
}

TEST(DirectoryPart, EndsAtTheLastSlashOrBackslash)
{
    EXPECT_EQ(directoryPart("/a/b/c.fnt"), "/a/b/");
    // Both separators count wherever they are mixed, and the last one stays in the result.
    EXPECT_EQ(directoryPart("/a\\b/c\\d.fnt"), "/a\\b/c\\");
    EXPECT_EQ(directoryPart("/a/b/"), "/a/b/");
    // Without a separator the directory is empty, which is why opening a relative name empties
    // lastDirectory.
    EXPECT_EQ(directoryPart("c.fnt"), "");
    EXPECT_EQ(directoryPart(""), "");
}

TEST_F(FileOpsTest, SavesApplyTheExtensionRuleToTheChosenName)
{
    chooseFile(file("plain"));
    chooseFile(file("CAPS.FNT"));
    chooseFile(file("pic.bmp"));
    // Each save takes the next queued choice, so the order of the chooseFile calls decides which
    // name goes with which save.
    for (int i = 0; i < 3; ++i)
        saveFile(state, host, 1024);
    chooseFile(file("board"));
    // A length of -1 saves the map instead of glyphs, so the extension added is .map.
    saveFile(state, host, -1);

    // The whole listing is compared, so a file also written under the unextended name would fail
    // the test.
    EXPECT_EQ(listing(), (std::set<std::string>{"plain.fnt", "CAPS.FNT", "pic.bmp.fnt", "board.map"}));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(FileOpsTest, CancelledSaveChangesNothing)
{
    state.lastDirectory = "/before/";
    // No choice is queued, so the requester comes back cancelled; both kinds of save must still
    // have asked, hence two requests.
    saveFile(state, host, 768);
    saveFile(state, host, -1);
    EXPECT_EQ(host.saveRequests.size(), 2u);
    EXPECT_EQ(state.lastDirectory, "/before/");
    EXPECT_TRUE(listing().empty());
    EXPECT_TRUE(host.messages.empty());
}

// ---- Maps ----

void fillMap(EditorState& state)
{
    // Different steps across and down make swapped axes show: cell (1,0) holds 5 and cell (0,1)
    // holds 11. The whole map is filled, not just the active area.
    for (int x = 0; x < kMapColumns; ++x)
        for (int y = 0; y < kMapRows; ++y)
            mapCell(state, x, y) = (x * 5 + y * 11) & 0xFF;
}

TEST_F(FileOpsTest, MapSavedAt32x24LoadsWrappedAt40x25)
{
    fillMap(state);
    state.mapWidth = 32;
    state.mapHeight = 24;
    mapCell(state, 3, 0) = 0x1234;  // only the low byte is written
    const std::string oldMapPath = state.mapFilePath;
    chooseFile(file("zx.map"));

    saveFile(state, host, -1);

    ASSERT_EQ(host.saveRequests.size(), 1u);
    EXPECT_EQ(host.saveRequests[0].title, "Please choose file to save");
    // A map save proposes the current map path, where a font save proposes the last directory.
    EXPECT_EQ(host.saveRequests[0].defaultPath, oldMapPath);
    EXPECT_EQ(host.saveRequests[0].patterns, "Character map (*.map)|*.map");
    // Saving moves lastDirectory but leaves the map path alone; a successful loadMap is what
    // changes it.
    EXPECT_EQ(state.mapFilePath, oldMapPath);
    EXPECT_EQ(state.lastDirectory, dir);
    const Bytes saved = readBytes(file("zx.map"));
    ASSERT_EQ(saved.size(), 768u);
    // The file runs row by row over the active width, while the map in memory is stored column by
    // column, so byte i is cell (i % 32, i / 32).
    for (int i = 0; i < 768; ++i)
        ASSERT_EQ(saved[i], mapCell(state, i % 32, i / 32) & 0xFF) << i;
    EXPECT_EQ(saved[3], 0x34);

    // A second state with its own initial map, so that cells the load did not reach can be told
    // from those it wrote.
    EditorState target;
    initEditorState(target, dir);
    fillCharacterMapInitial(target);
    target.mapWidth = 40;
    target.mapHeight = 25;
    const CharacterMap original = target.characterMap;

    loadMap(target, host, file("zx.map"));

    for (int y = 0; y < kMapRows; ++y)
        for (int x = 0; x < kMapColumns; ++x) {
            // The file carries no width, so its 768 bytes are laid out again at 40 columns: 19
            // full rows take 760 and the last 8 start row 19. Byte 32, saved from cell (0,1), thus
            // lands in (32,0).
            const bool filled = x < 40 && (y < 19 || (y == 19 && x < 8));
            const std::int32_t expected = filled ? saved[40 * y + x] : original[kMapRows * x + y];
            ASSERT_EQ(mapCell(target, x, y), expected) << x << "," << y;
        }
    EXPECT_EQ(target.mapFilePath, file("zx.map"));
    EXPECT_EQ(host.mapRedraws, 1);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(FileOpsTest, MapLongerThanTheActiveAreaIsRefusedUnopened)
{
    state.mapWidth = 32;
    state.mapHeight = 24;
    // The active area holds 32 * 24 = 768 cells, so 1000 bytes are too many and 768 just fit.
    writeBytes(file("big.map"), pattern(1000));
    writeBytes(file("exact.map"), pattern(768));

    loadMap(state, host, file("big.map"));

    EXPECT_EQ(host.messages, (std::vector<Message>{{"Open File", "to big map:" + file("big.map")}}));
    EXPECT_EQ(state.characterMap, before.characterMap);
    EXPECT_EQ(state.mapFilePath, before.mapFilePath);
    EXPECT_EQ(host.mapRedraws, 0);

    loadMap(state, host, file("exact.map"));
    // Still the one message from the refused map; the exact one added none.
    EXPECT_EQ(host.messages.size(), 1u);
    // The last cell takes the last byte: 23 * 32 + 31 = 767.
    EXPECT_EQ(mapCell(state, 31, 23), pattern(768)[767]);
}

TEST_F(FileOpsTest, EmptyMapChangesNoCellButBecomesTheMapPath)
{
    writeBytes(file("empty.map"), {});
    // An empty map counts as loaded, unlike an empty font, which is reported as "No file".
    loadMap(state, host, file("empty.map"));
    EXPECT_EQ(state.characterMap, before.characterMap);
    EXPECT_EQ(state.mapFilePath, file("empty.map"));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(FileOpsTest, MissingMapCannotBeOpenedAndKeepsTheMapPath)
{
    // Called directly, a failed load keeps the old map path; going through openFile it is replaced
    // even so.
    loadMap(state, host, file("none.map"));
    EXPECT_EQ(host.messages, (std::vector<Message>{{"Open File", "unable to open:" + file("none.map")}}));
    EXPECT_EQ(state.mapFilePath, before.mapFilePath);
    EXPECT_EQ(state.characterMap, before.characterMap);
}

// ---- Open requester ----

TEST_F(FileOpsTest, OpenRequesterAndTheFontPattern)
{
    const Bytes font = pattern(16);
    writeBytes(file("looks.map"), font);  // the pattern, not the extension, decides
    state.lastDirectory = "/start/";
    // The second argument is the index of the chosen pattern in the requester's list: 0 for fonts,
    // 1 for maps.
    chooseFile(file("looks.map"), 0);

    openFile(state, host);

    ASSERT_EQ(host.openRequests.size(), 1u);
    EXPECT_EQ(host.openRequests[0].title, "Please choose file to load");
    EXPECT_EQ(host.openRequests[0].defaultPath, "/start/");
    EXPECT_EQ(host.openRequests[0].patterns, "Font (*.fnt)|*.fnt|Character map (*.map)|*.map");
    EXPECT_EQ(charsetBytes(0, 16), font);
    EXPECT_EQ(state.characterMap, before.characterMap);
    EXPECT_EQ(state.mapFilePath, before.mapFilePath);
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_EQ(state.lastDirectory, dir);
}

TEST_F(FileOpsTest, OpenWithTheMapPatternLoadsAMap)
{
    const Bytes map = pattern(40);
    writeBytes(file("row.fnt"), map);
    chooseFile(file("row.fnt"), 1);

    openFile(state, host);

    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(mapCell(state, x, 0), map[x]) << x;
    // Forty bytes fill just the first row. In the column by column store index 1 is cell (0,1),
    // the first one below it.
    EXPECT_EQ(mapCell(state, 0, 1), before.characterMap[1]);
    EXPECT_EQ(state.charset, before.charset);
    EXPECT_EQ(state.mapFilePath, file("row.fnt"));
    // The refresh belongs to the font branch of openFile; a map load does not ask for it.
    EXPECT_EQ(host.refreshes, 0);
}

TEST_F(FileOpsTest, MapThatFailsThroughOpenStillBecomesTheMapPath)
{
    // The directory exists but the map does not, so the load itself is what fails.
    std::filesystem::create_directory(file("sub"));
    chooseFile(file("sub/gone.map"), 1);

    openFile(state, host);

    EXPECT_EQ(host.messages, (std::vector<Message>{{"Open File", "unable to open:" + file("sub/gone.map")}}));
    EXPECT_EQ(state.mapFilePath, file("sub/gone.map"));
    EXPECT_EQ(state.lastDirectory, file("sub/"));

    // The failed path is now the map path, so the next map save offers it as the default.
    chooseFile(file("next"));
    saveFile(state, host, -1);
    EXPECT_EQ(host.saveRequests.at(0).defaultPath, file("sub/gone.map"));
}

TEST_F(FileOpsTest, LastDirectoryFollowsTheChosenPathWhateverTheLoad)
{
    std::filesystem::create_directory(file("fonts"));
    chooseFile(file("fonts/missing.fnt"), 0);
    openFile(state, host);
    EXPECT_EQ(host.messages, (std::vector<Message>{{"No file", file("fonts/missing.fnt")}}));
    EXPECT_EQ(state.lastDirectory, file("fonts/"));
    // A font chosen through the requester triggers the refresh even when loading it failed.
    EXPECT_EQ(host.refreshes, 1);

    openFile(state, host);  // cancelled
    // Cancelling returns before the directory, the messages or the refresh are touched.
    EXPECT_EQ(state.lastDirectory, file("fonts/"));
    EXPECT_EQ(host.messages.size(), 1u);

    chooseFile("relative.fnt", 0);
    openFile(state, host);
    EXPECT_EQ(state.lastDirectory, "");
}

// ---- Drops ----

TEST_F(FileOpsTest, FontDroppedOnTheOverviewLoadsAndRefreshes)
{
    selectGlyph(10);
    const Bytes font = pattern(24);
    std::filesystem::create_directory(file("drop"));
    writeBytes(file("drop/a.fnt"), font);
    state.lastDirectory = "/before/";

    handleFileDrop(state, host, DropCanvas::Overview, file("drop/a.fnt"));

    // Glyph 10 starts at byte 80, and 24 bytes replace three glyphs from there.
    EXPECT_EQ(charsetBytes(80, 24), font);
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_EQ(state.lastDirectory, file("drop/"));
}

TEST_F(FileOpsTest, SeveralDroppedFilesNameNoFile)
{
    writeBytes(file("a.fnt"), pattern(8));
    writeBytes(file("b.fnt"), pattern(8));
    // Several dropped names arrive as one string joined by newlines. It is used as a single path,
    // which no file has, so each canvas reports its own kind of failure.
    const std::string joined = file("a.fnt") + "\n" + file("b.fnt");

    handleFileDrop(state, host, DropCanvas::Overview, joined);
    handleFileDrop(state, host, DropCanvas::Map, joined);

    EXPECT_EQ(host.messages,
              (std::vector<Message>{{"No file", joined}, {"Open File", "unable to open:" + joined}}));
    EXPECT_EQ(state.charset, before.charset);
    EXPECT_EQ(state.characterMap, before.characterMap);
    // A drop changes the two remembered paths only through a load that succeeds, whereas openFile
    // sets them from the chosen path whatever happens.
    EXPECT_EQ(state.lastDirectory, before.lastDirectory);
    EXPECT_EQ(state.mapFilePath, before.mapFilePath);
    EXPECT_EQ(host.refreshes, 1);    // the overview is refreshed whatever the outcome
    EXPECT_EQ(host.mapRedraws, 1);   // and so is the map
}

TEST_F(FileOpsTest, MapDroppedOnTheMapLoadsIntoTheActiveArea)
{
    const Bytes map = pattern(50);
    writeBytes(file("m.map"), map);

    handleFileDrop(state, host, DropCanvas::Map, file("m.map"));

    // At 40 columns byte 39 ends the first row and byte 49 is cell (9,1), since 40 + 9 = 49. Cell
    // (10,1) is the first one past the data and keeps its value.
    EXPECT_EQ(mapCell(state, 39, 0), map[39]);
    EXPECT_EQ(mapCell(state, 9, 1), map[49]);
    EXPECT_EQ(mapCell(state, 10, 1), before.characterMap[kMapRows * 10 + 1]);
    EXPECT_EQ(state.mapFilePath, file("m.map"));
    EXPECT_EQ(state.charset, before.charset);
    // A lower bound, because a successful load redraws the map and the drop handler asks for a
    // redraw even when the load fails.
    EXPECT_GE(host.mapRedraws, 1);
}

}  // namespace
}  // namespace tilvero::testing
