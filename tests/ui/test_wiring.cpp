// Every command and every shift button, sent through the editor's event path
// onto one prepared state on which each of them leaves a different mark, and
// everything a user or a file could see compared afterwards: a command wired
// to its neighbour's operation, or to a wrong argument, changes something
// else than its row says.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/charset_compact.h"
#include "files/presets.h"
#include "tests/support/fake_platform.h"
#include "ui/commands.h"
#include "ui/editor.h"

namespace tilvero {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;
using testing::Message;
using Bytes = std::vector<std::uint8_t>;
using Rows = std::array<std::uint8_t, 8>;

// Glyph 33 starts at byte 264 of the charset. 264 + 768 = 1032 and 264 + 1024 = 1288 stay within
// its 2048 bytes, while 264 + 2048 = 2312 does not, so the long save has to answer with a message.
// Changing this number also changes the hand-written labels and cursor-dependent rows below.
constexpr int kCurrent = 33;            // at cursor (1, 2); 768 and 1024 bytes fit behind it, 2048 do not
constexpr Rows kGlyph = {0xF8, 0x80, 0x80, 0xF0, 0x80, 0x80, 0x81, 0x03};  // every transform changes it differently
constexpr int kPopupColumn = 3, kPopupRow = 2;
// The three channels of each colour differ, and so do the colours themselves, so a swapped channel
// or a mix-up of ink, paper and chosen colour shows in the comparison.
constexpr Rgb kInk{200, 100, 50}, kPaper{1, 2, 3}, kChosen{10, 20, 30};
// Sixteen bytes are two glyphs, so loading them at the current glyph replaces glyphs 33 and 34 and
// has to leave glyph 35 onwards alone.
const Bytes kFontFile = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x0F};
const Bytes kClipboardGlyph = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

// The cast keeps the low byte, and because 37 is odd the values repeat only after 256 bytes.
// Neighbouring glyphs therefore differ, while glyphs 32 apart are equal (apart from the
// overwritten glyph 33), which gives the duplicate removal something to remove.
std::uint8_t charsetPattern(int i) { return static_cast<std::uint8_t>(i * 37 + 11); }
// Each cell tells where it started, inside the active area and beyond it.
std::int32_t mapPattern(int x, int y) { return 1000 * x + y + 1; }

// A file that cannot be opened gives an empty vector rather than an error, so callers have to
// compare the size or the content to notice that it is missing.
Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Answers the file requesters with a font to load and a name to save under.
class WiringPlatform : public FakePlatform {
public:
    // The directory must end in a slash, because the answers below are built by appending "in/..."
    // and "out/..." directly to it.
    explicit WiringPlatform(std::string directory) : dir(std::move(directory)) {}
    FileChoice openRequester(const FileRequest& request) override
    {
        // The whole request becomes one string, so a wrong title, default path or pattern list
        // fails the same comparison as a requester that should not have opened.
        requests.push_back("open|" + request.title + "|" + request.defaultPath + "|" + request.patterns);
        return {dir + "in/font.fnt", 0};
    }
    FileChoice saveRequester(const FileRequest& request) override
    {
        requests.push_back("save|" + request.title + "|" + request.defaultPath + "|" + request.patterns);
        // The name has no extension. The rows expect saved.fnt, saved.map, saved.bmp or saved.col,
        // so the editor has to add the one that belongs to the command.
        return {dir + "out/saved", 0};
    }
    std::string dir;
    std::vector<std::string> requests;
};

// Everything a command may change, as the windows, the clipboard and the
// saved files show it.
struct Seen {
    // The defaults here hardly matter in the test: see() overwrites the fields from the running
    // editor, and a row then edits such a snapshot.
    CharsetBuffer charset{};
    CharacterMap map{};
    std::pair<int, int> mapSize;
    int mapGrid = 0;
    DragMode dragMode = DragMode::Swap;
    std::pair<int, int> range;
    Rgb colorBit0, colorBit1;
    int atariScreenCodes = 0;
    int currentChar = 0;
    std::pair<int, int> popupCell;
    std::string lastDirectory, mapFilePath;
    // Empty when the clipboard holds no block in the editor's glyph format, which is different
    // from a block of no bytes.
    std::optional<Bytes> clipboard;
    // Keyed by the bare file name, without the directory.
    std::map<std::string, Bytes> savedFiles;
    std::vector<std::string> requests;
    int colourRequests = 0;
    std::vector<Message> messages;
    // Holds an entry for a menu item only if its mark was set since prepare() cleared the record,
    // so an item that was touched needlessly fails as well as one that was missed.
    std::map<int, bool> menuChecked;
    std::map<int, bool> menuEnabled;
    CharView charView = CharView::HiRes;
    int pen = 1;
    int textMachine = 0;
    std::size_t machineColourRequests = 0;
    CellColourPlane cellColours{};
    bool cellColoursShown = false;
    PaintMode paintMode = PaintMode::Codes;
    std::size_t penRequests = 0;
    std::map<int, int> trackBars;
    std::string beginLabel, endLabel;
    std::pair<int, int> mapCanvasSize;
    bool mapWindowShown = false;
    bool running = true;
    std::array<Rgb, 64> currentGlyphPicture{};  // its 8 x 8 pixels on the overview

    // The map is stored column by column, so cell (3, 2) lies at kMapRows * 3 + 2. It returns a
    // reference so that rows can assign to it, and nothing checks the bounds.
    std::int32_t& cell(int x, int y) { return map[kMapRows * x + y]; }
    Rows glyph(int g) const
    {
        // A glyph is eight consecutive bytes, top row first, with the leftmost pixel in the
        // highest bit.
        Rows rows{};
        std::copy_n(charset.begin() + 8 * g, 8, rows.begin());
        return rows;
    }
    void setGlyph(int g, const Rows& rows) { std::copy(rows.begin(), rows.end(), charset.begin() + 8 * g); }
};

// The overview shows each glyph pixel as a 2 x 2 block; in a four-colour
// view (here always in its start colours) the pixels of a pair take its colour.
std::array<Rgb, 64> pictureOf(const Seen& s)
{
    std::array<Rgb, 64> out{};
    const Rows rows = s.glyph(s.currentChar);
    // Taken from the view's start colours and not from the editor, so a command that altered the
    // palette would make the picture differ.
    const ViewColours four = startColours(s.charView);
    // In a four-colour view c / 2 * 2 rounds the column down to its pair: for c = 5 it gives 4,
    // the shift is 2, and bits 3 and 2 choose the colour. A row of 0xF8 thus reads as the pairs 3,
    // 3, 2, 0.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            out[8 * r + c] = s.charView == CharView::HiRes ? ((rows[r] & (0x80 >> c)) ? s.colorBit1 : s.colorBit0)
                                                           : four.colour[(rows[r] >> (6 - c / 2 * 2)) & 3];
    return out;
}

// A 24-bit bottom-up BMP of the overview picture, written out by hand.
Bytes bmpOf(const RgbImage& image)
{
    // The numbers are little-endian. The file size 0x00030036 is 196662, which is the 54 header
    // bytes plus 256 * 256 * 3 = 196608 bytes of pixels; the latter appears again as 0x00030000 at
    // the end.
    Bytes out = {'B', 'M', 0x36, 0x00, 0x03, 0x00, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0,
                 1, 0, 24, 0, 0, 0, 0, 0, 0x00, 0x00, 0x03, 0x00};
    // Fills the remaining 16 header bytes, the resolution and palette counts, with zeros.
    out.resize(54, 0);
    // The last picture row comes first in the file. A row takes 256 * 3 = 768 bytes, a multiple of
    // four, so no padding is needed between rows.
    for (int y = 255; y >= 0; --y)
        for (int x = 0; x < 256; ++x) {
            const Rgb p = image.pixel(x, y);
            // BMP stores the channels of a pixel as blue, green, red.
            out.insert(out.end(), {p.b, p.g, p.r});
        }
    return out;
}

// Returns glyph numbers instead of a yes or no, so that a failed comparison with an empty list
// names the glyphs that went wrong.
std::vector<int> differingGlyphs(const CharsetBuffer& a, const CharsetBuffer& b)
{
    std::vector<int> out;
    for (int g = 0; g < kGlyphCount; ++g)
        if (!std::equal(a.begin() + 8 * g, a.begin() + 8 * g + 8, b.begin() + 8 * g))
            out.push_back(g);
    return out;
}

// Walks the whole capacity of the map and not just its active area, because several edits have to
// move cells beyond the edge, or have to leave them alone there.
std::vector<std::string> differingCells(const CharacterMap& a, const CharacterMap& b)
{
    std::vector<std::string> out;
    // Stops collecting after ten cells to keep a failure readable. One entry is enough to fail, so
    // the limit does not hide a difference.
    for (int x = 0; x < kMapColumns; ++x)
        for (int y = 0; y < kMapRows; ++y)
            if (a[kMapRows * x + y] != b[kMapRows * x + y] && out.size() < 10)
                out.push_back("(" + std::to_string(x) + "," + std::to_string(y) + ")");
    return out;
}

// Owns a scratch directory and the editor under test. prepare() builds a fresh editor in a known
// state and see() takes a snapshot of it, so a test can call the pair many times without one case
// leaking into the next.
class WiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's files;
        // the removal after it clears what an earlier process with the same id may have left.
        root = fs::temp_directory_path() / ("tilvero-wiring-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "in");
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before an editor can read it.
        std::ofstream(root / "in/font.fnt", std::ios::binary)
            .write(reinterpret_cast<const char*>(kFontFile.data()), std::streamsize(kFontFile.size()));
        dir = root.string() + "/";
    }
    void TearDown() override { fs::remove_all(root); }

    // A started editor with the prepared state and an empty record.
    void prepare()
    {
        // Emptied for each preparation because see() collects whatever lies in this directory: a
        // file saved by the previous case would otherwise count for this one.
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        // The editor is built on the platform object, so it has to go before that object is
        // replaced on the next line.
        editor.reset();
        platform = std::make_unique<WiringPlatform>(dir);
        editor = std::make_unique<Editor>(*platform);
        editor->startUp({}, dir);

        // The state is written directly and not through events, so nothing is redrawn on the way;
        // the two renderer calls further down make up for that.
        EditorState& s = editor->state();
        for (int i = 0; i < kCharsetBytes; ++i)
            s.charset[i] = charsetPattern(i);
        std::copy(kGlyph.begin(), kGlyph.end(), s.charset.begin() + 8 * kCurrent);
        // The current glyph and the cursor describe the same place, 16 * row + column, and have to
        // be set together: 33 gives column 1, row 2.
        s.currentChar = kCurrent;
        s.cursorColumn = kCurrent % 16;
        s.cursorRow = kCurrent / 16;
        // Fills the full capacity, so the cells outside the active 40 x 24 are recognisable too.
        // No cell gets 0, which therefore marks a cell cleared by an edit.
        for (int x = 0; x < kMapColumns; ++x)
            for (int y = 0; y < kMapRows; ++y)
                mapCell(s, x, y) = mapPattern(x, y);
        s.mapPopupColumn = kPopupColumn;
        s.mapPopupRow = kPopupRow;
        // Six glyphs, 40 to 45, that do not overlap the six places from 33 to 38 they are copied
        // to.
        s.rangeBegin = 40;
        s.rangeEnd = 45;
        s.dragMode = DragMode::Copy;
        s.colorBit0 = kPaper;
        s.colorBit1 = kInk;
        s.atariScreenCodes = 1;  // every menu command clears it first
        // Differs from the current glyph, so Copy has to replace this block and Paste has to bring
        // it into the charset, and neither can pass by doing nothing.
        platform->clipboardFake.blocks[s.glyphClipboardFormatId] = kClipboardGlyph;
        platform->colourAnswers = {kChosen};
        // Draws the overview from the charset and colours just written. Without it the picture
        // would still show the start-up charset for commands that redraw nothing.
        editor->renderer().refreshCharset();
        editor->renderer().updateRangeLabels();

        // Clearing comes last, because start-up and the refreshes above may leave entries of their
        // own. The label texts are not cleared, so rows that do not touch the range compare
        // against the prepared labels.
        platform->messages.clear();
        platform->menuChecked.clear();
        platform->menuEnabled.clear();
        platform->trackBars.clear();
        platform->requests.clear();
    }

    // Copies values out of the editor and the platform, so a snapshot taken before a command is
    // not altered by it.
    Seen see() const
    {
        const EditorState& s = editor->state();
        Seen out;
        out.charset = s.charset;
        out.map = s.characterMap;
        out.mapSize = {s.mapWidth, s.mapHeight};
        out.mapGrid = s.mapGridVisible;
        out.dragMode = s.dragMode;
        out.range = {s.rangeBegin, s.rangeEnd};
        out.colorBit0 = s.colorBit0;
        out.colorBit1 = s.colorBit1;
        out.atariScreenCodes = s.atariScreenCodes;
        out.currentChar = s.currentChar;
        out.popupCell = {s.mapPopupColumn, s.mapPopupRow};
        out.lastDirectory = s.lastDirectory;
        out.mapFilePath = s.mapFilePath;
        // Looked up with find, so that a missing block stays an empty optional and no entry is
        // created by asking.
        if (const auto it = platform->clipboardFake.blocks.find(s.glyphClipboardFormatId);
            it != platform->clipboardFake.blocks.end())
            out.clipboard = it->second;
        for (const auto& entry : fs::directory_iterator(root / "out"))
            out.savedFiles[entry.path().filename().string()] = readFile(entry.path());
        out.requests = platform->requests;
        out.colourRequests = platform->colourRequests;
        out.messages = platform->messages;
        out.menuChecked = platform->menuChecked;
        out.menuEnabled = platform->menuEnabled;
        out.charView = s.charView;
        out.pen = s.pen;
        out.textMachine = s.textMachine;
        // For these choosers the comparison covers how often they were opened, not what was asked.
        out.machineColourRequests = platform->machineColourRequests.size();
        out.cellColours = s.cellColours;
        out.cellColoursShown = s.cellColoursShown;
        out.paintMode = s.paintMode;
        out.penRequests = platform->penRequests.size();
        out.trackBars = platform->trackBars;
        out.beginLabel = platform->texts[RangeBeginLabelGadget];
        out.endLabel = platform->texts[RangeEndLabelGadget];
        out.mapCanvasSize = platform->mapCanvasSize;
        out.mapWindowShown = platform->mapWindowShown;
        out.running = editor->running();
        const RgbImage& overview = editor->renderer().overviewImage();
        // A glyph takes 16 x 16 pixels on the overview, sixteen glyphs to a row, so glyph 33
        // starts at (16, 32). The loop reads the top left pixel of each 2 x 2 block.
        const int x0 = 16 * (s.currentChar % 16), y0 = 16 * (s.currentChar / 16);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                out.currentGlyphPicture[8 * r + c] = overview.pixel(x0 + 2 * c, y0 + 2 * r);
        return out;
    }

    fs::path root;
    std::string dir;
    // Declared before the editor so that it is destroyed after it, members going in reverse order.
    std::unique_ptr<WiringPlatform> platform;
    std::unique_ptr<Editor> editor;
};

// Compares field by field so that a failure names what went wrong. A field added to Seen is
// checked only once it has a line here and is filled in see().
void expectSame(const Seen& got, const Seen& want)
{
    EXPECT_EQ(differingGlyphs(got.charset, want.charset), std::vector<int>{});
    EXPECT_EQ(differingCells(got.map, want.map), std::vector<std::string>{});
    EXPECT_EQ(got.mapSize, want.mapSize);
    EXPECT_EQ(got.mapGrid, want.mapGrid);
    EXPECT_EQ(got.dragMode == DragMode::Copy, want.dragMode == DragMode::Copy);
    EXPECT_EQ(got.range, want.range);
    EXPECT_TRUE(got.colorBit0 == want.colorBit0 && got.colorBit1 == want.colorBit1);
    EXPECT_EQ(got.atariScreenCodes, want.atariScreenCodes);
    EXPECT_EQ(got.currentChar, want.currentChar);
    EXPECT_EQ(got.popupCell, want.popupCell);
    EXPECT_EQ(got.lastDirectory, want.lastDirectory);
    EXPECT_EQ(got.mapFilePath, want.mapFilePath);
    EXPECT_EQ(got.clipboard, want.clipboard);
    // The loop below walks the wanted files, so this count is what catches a file that should not
    // have been written.
    EXPECT_EQ(got.savedFiles.size(), want.savedFiles.size());
    for (const auto& [name, bytes] : want.savedFiles) {
        const auto it = got.savedFiles.find(name);
        // Ends the function when the file is missing, because the lines after it dereference the
        // iterator. The remaining checks are then skipped for that case.
        ASSERT_NE(it, got.savedFiles.end()) << name;
        EXPECT_EQ(it->second.size(), bytes.size()) << name;
        // Compared as a plain truth value, since printing two pictures of 196662 bytes would bury
        // the message.
        EXPECT_TRUE(it->second == bytes) << name;
    }
    EXPECT_EQ(got.requests, want.requests);
    EXPECT_EQ(got.colourRequests, want.colourRequests);
    EXPECT_EQ(got.messages, want.messages);
    EXPECT_EQ(got.menuChecked, want.menuChecked);
    EXPECT_EQ(got.menuEnabled, want.menuEnabled);
    EXPECT_EQ(got.charView, want.charView);
    EXPECT_EQ(got.pen, want.pen);
    EXPECT_EQ(got.textMachine, want.textMachine);
    EXPECT_EQ(got.machineColourRequests, want.machineColourRequests);
    EXPECT_TRUE(got.cellColours == want.cellColours);
    EXPECT_EQ(got.cellColoursShown, want.cellColoursShown);
    EXPECT_EQ(got.paintMode, want.paintMode);
    EXPECT_EQ(got.penRequests, want.penRequests);
    EXPECT_EQ(got.trackBars, want.trackBars);
    EXPECT_EQ(got.beginLabel, want.beginLabel);
    EXPECT_EQ(got.endLabel, want.endLabel);
    EXPECT_EQ(got.mapCanvasSize, want.mapCanvasSize);
    EXPECT_EQ(got.mapWindowShown, want.mapWindowShown);
    EXPECT_EQ(got.running, want.running);
    // The wanted picture is worked out from the wanted charset, colours and view, and
    // want.currentGlyphPicture is ignored. Rows need not describe the picture, and a command that
    // changes the state without redrawing fails here.
    EXPECT_TRUE(got.currentGlyphPicture == pictureOf(want)) << "the overview does not show the current glyph";
}

// Each row describes its command as an edit of the snapshot taken before it, so whatever the row
// does not mention has to stay as it was. To add a menu command, add a row at the place where
// commands() lists it.
TEST_F(WiringTest, EveryCommandAndShiftButtonHasExactlyItsOwnEffect)
{
    const std::string fontPatterns = "Font (*.fnt)|*.fnt";
    const std::string saveTitle = "save|Please choose file to save|";
    // The rows passed in are written out by hand and not computed. The shifts wrap around:
    // shifting 0xF8 left gives 0xF1, as the bit that leaves on the left comes back on the right,
    // and shifting up moves the top row to the bottom.
    auto glyphOp = [](Rows rows) {
        return [rows](Seen& s) { s.setGlyph(kCurrent, rows); };
    };
    // Expects the given number of bytes from the current glyph onwards, not from the start of the
    // charset, and the requester's directory remembered as the last one used.
    auto savedFont = [&](int length) {
        return [this, length, &saveTitle, &fontPatterns](Seen& s) {
            s.requests = {saveTitle + dir + "|" + fontPatterns};
            s.lastDirectory = dir + "out/";
            s.savedFiles["saved.fnt"] = Bytes(s.charset.begin() + 8 * kCurrent, s.charset.begin() + 8 * kCurrent + length);
        };
    };
    // The canvas has 16 pixels a cell, so 40 x 24 becomes 640 x 384. The cells are not mentioned,
    // hence a new size must not move or clear them.
    auto mapSize = [](int w, int h) {
        return [=](Seen& s) {
            s.mapSize = {w, h};
            s.mapCanvasSize = {16 * w, 16 * h};
            s.mapWindowShown = true;
        };
    };
    // The cells' colour items: marked as the state says, greyed for a machine
    // that keeps no colour a cell.
    auto colourItems = [](Seen& s, bool plane) {
        // CmdPaintCodes gets a mark like the others but is absent from the greying below, so a
        // call that enables or disables it would fail.
        s.menuChecked[CmdCellColours] = s.cellColoursShown;
        s.menuChecked[CmdPaintCodes] = s.paintMode == PaintMode::Codes;
        s.menuChecked[CmdPaintColours] = s.paintMode == PaintMode::Colours;
        s.menuChecked[CmdPaintCodesAndColours] = s.paintMode == PaintMode::CodesAndColours;
        for (int command : {CmdCellColours, CmdCellPen, CmdPaintColours, CmdPaintCodesAndColours, CmdSaveCellColours})
            s.menuEnabled[command] = plane;
    };
    // The machine typing writes for, by its index of the text-code tables,
    // checked alone in the "Machine" submenu; it says what the cells'
    // colours mean (cga, c64, cp866 and zx keep them).
    auto machine = [colourItems](int index) {
        return [index, colourItems](Seen& s) {
            s.textMachine = index;
            // Exactly one of the eight marks is true. Adding i to the first id relies on the eight
            // machine commands having consecutive ids in the order of the tables.
            s.menuChecked.clear();
            for (int i = 0; i < 8; ++i)
                s.menuChecked[CmdMachineIbmCga + i] = i == index;
            colourItems(s, index == 0 || index == 1 || index == 3 || index == 4);
        };
    };
    auto paintMode = [colourItems](PaintMode mode) {
        return [mode, colourItems](Seen& s) {
            s.paintMode = mode;
            colourItems(s, true);
        };
    };
    // A preset sets the glyphs, both colours and the machine together, so its row includes
    // everything the machine's own row expects. The name has to be a known preset, since the
    // lookup result is dereferenced directly.
    auto preset = [&machine](std::string_view name, Rgb paper, Rgb ink, int index, int atari = 0) {
        return [=](Seen& s) {
            writeCharsetPreset(s.charset, *charsetPresetNamed(name));
            s.colorBit0 = paper;
            s.colorBit1 = ink;
            // 0 by default, as the menu command has already cleared the 1 from prepare(); the
            // Atari XL row is the one that asks for 1 again.
            s.atariScreenCodes = atari;
            machine(index)(s);
        };
    };
    // The six popup edits at (3, 2) on the 40 x 24 map, as they move the cells.
    const auto orig = mapPattern;
    // Adds what the six edits share: the popup cell is used up and goes back to (-1, -1).
    auto mapEdit = [](std::function<void(Seen&)> edit) {
        return [edit](Seen& s) {
            edit(s);
            s.popupCell = {-1, -1};
        };
    };
    const Rgb black{0, 0, 0}, white{255, 255, 255};
    // The charset stays as it is, but the overview has to change with the view, which expectSame
    // checks through pictureOf.
    auto view = [](CharView v) {
        return [v](Seen& s) {
            s.charView = v;
            s.menuChecked = {{CmdViewHiRes, v == CharView::HiRes},
                             {CmdViewC64Multicolour, v == CharView::C64Multicolour},
                             {CmdViewAntic4, v == CharView::Antic4},
                             {CmdViewAntic5, v == CharView::Antic5}};
            s.menuEnabled = {{CmdViewColours, v != CharView::HiRes}};
        };
    };
    auto pen = [](int n) {
        return [n](Seen& s) {
            s.pen = n;
            s.menuChecked = {{CmdPen1, n == 1}, {CmdPen2, n == 2}, {CmdPen3, n == 3}};
        };
    };

    // The compaction of the 40 x 24 map under its rule, every cell of the
    // capacity renumbered in its low byte; the row's own rule, not another.
    auto compacted = [](CompactRule rule) {
        // The wanted result comes from compactCharset itself, so these rows check the rule and the
        // map data handed to it, not the algorithm. Each of the three rows switches on a different
        // flag.
        return [rule](Seen& s) {
            // The active cells go in row by row as low bytes, although the map is stored by
            // columns.
            std::vector<std::uint8_t> used;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 40; ++x)
                    used.push_back(static_cast<std::uint8_t>(s.cell(x, y)));
            const Compaction c = compactCharset(s.charset, used, rule);
            s.charset = c.charset;
            // Cells outside the active area are renumbered too. Cell (3, 2) holds 3003 = 0xBBB:
            // 0xB00 is kept and 0xBB is replaced by its new code.
            for (auto& cell : s.map)
                cell = (cell & ~0xFF) | c.code[cell & 0xFF];
        };
    };

    struct Case {
        // Has to equal the command's menu text, which run() checks; it also labels the failures of
        // the row.
        std::string name;
        EditorEvent event;
        std::function<void(Seen&)> expect;
    };
    // The order matters: the commands are recorded as they run and compared with the menu's list
    // at the end.
    const Case cases[] = {
        {"Open...", EditorEvent::menu(CmdOpen),
         [&](Seen& s) {
             s.requests = {"open|Please choose file to load|" + dir + "|Font (*.fnt)|*.fnt|Character map (*.map)|*.map"};
             s.lastDirectory = dir + "in/";
             std::copy(kFontFile.begin(), kFontFile.end(), s.charset.begin() + 8 * kCurrent);
         }},
        {"Quit", EditorEvent::menu(CmdQuit), [](Seen& s) { s.running = false; }},
        {"ZX 96 chars(768bytes)", EditorEvent::menu(CmdSaveFont768), savedFont(768)},
        {"Atari 128 chars(1024bytes)", EditorEvent::menu(CmdSaveFont1024), savedFont(1024)},
        {"IBM 256 chars(2048bytes)", EditorEvent::menu(CmdSaveFont2048),
         [](Seen& s) { s.messages = {{"Save File", "out of size"}}; }},
        {"Character_map", EditorEvent::menu(CmdSaveMap),
         [&](Seen& s) {
             s.requests = {saveTitle + dir + "charmap.map|Character map (*.map)|*.map"};
             s.lastDirectory = dir + "out/";
             // The file holds one byte a cell, row by row, for the active area: 960 bytes. Cell
             // (1, 0) holds 1001 = 0x3E9 and is saved as 0xE9.
             Bytes bytes;
             for (int y = 0; y < 24; ++y)
                 for (int x = 0; x < 40; ++x)
                     bytes.push_back(static_cast<std::uint8_t>(orig(x, y) & 0xFF));
             s.savedFiles["saved.map"] = bytes;
         }},
        {"Characters image", EditorEvent::menu(CmdSaveImage),
         [&](Seen& s) {
             s.requests = {saveTitle + dir + "|.bmp"};
             s.lastDirectory = dir + "out/";
             // Read before the command runs, as run() builds the expectation first, so it is the
             // picture of the prepared state.
             s.savedFiles["saved.bmp"] = bmpOf(editor->renderer().overviewImage());
         }},
        {"Invert", EditorEvent::menu(CmdInvert), glyphOp({0x07, 0x7F, 0x7F, 0x0F, 0x7F, 0x7F, 0x7E, 0xFC})},
        {"Flip char left-right", EditorEvent::menu(CmdFlipLeftRight),
         glyphOp({0x1F, 0x01, 0x01, 0x0F, 0x01, 0x01, 0x81, 0xC0})},
        {"Flip char up-down", EditorEvent::menu(CmdFlipUpDown),
         glyphOp({0x03, 0x81, 0x80, 0x80, 0xF0, 0x80, 0x80, 0xF8})},
        {"Erase all charset", EditorEvent::menu(CmdEraseAll), [](Seen& s) { s.charset.fill(0); }},
        {"Clear character", EditorEvent::menu(CmdClearChar), glyphOp({})},
        {"Char shift left", EditorEvent::menu(CmdShiftLeft), glyphOp({0xF1, 0x01, 0x01, 0xE1, 0x01, 0x01, 0x03, 0x06})},
        {"Char shift right", EditorEvent::menu(CmdShiftRight),
         glyphOp({0x7C, 0x40, 0x40, 0x78, 0x40, 0x40, 0xC0, 0x81})},
        {"Char shift up", EditorEvent::menu(CmdShiftUp), glyphOp({0x80, 0x80, 0xF0, 0x80, 0x80, 0x81, 0x03, 0xF8})},
        {"Char shift down", EditorEvent::menu(CmdShiftDown), glyphOp({0x03, 0xF8, 0x80, 0x80, 0xF0, 0x80, 0x80, 0x81})},
        {"Set begin range", EditorEvent::menu(CmdSetRangeBegin),
         [](Seen& s) {
             s.range.first = kCurrent;
             // Both track bars are set again although one end changed. The label shows the number
             // and the character with that code, 33 being "!".
             s.trackBars = {{RangeBeginTrackBarGadget, kCurrent}, {RangeEndTrackBarGadget, 45}};
             s.beginLabel = "BeginRange:33:!";
         }},
        {"Set end range", EditorEvent::menu(CmdSetRangeEnd),
         [](Seen& s) {
             // The end now lies before the begin, 40 to 33, and is expected to stay that way
             // without the two being exchanged.
             s.range.second = kCurrent;
             s.trackBars = {{RangeBeginTrackBarGadget, 40}, {RangeEndTrackBarGadget, kCurrent}};
             s.endLabel = "End range:33:!";
         }},
        {"Drag mode:swap", EditorEvent::menu(CmdDragSwap),
         [](Seen& s) {
             s.dragMode = DragMode::Swap;
             s.menuChecked = {{CmdDragSwap, true}, {CmdDragCopy, false}};
         }},
        {"Drag mode:copy", EditorEvent::menu(CmdDragCopy),
         [](Seen& s) { s.menuChecked = {{CmdDragSwap, false}, {CmdDragCopy, true}}; }},
        {"Copy data range to current", EditorEvent::menu(CmdCopyRangeToCurrent),
         [](Seen& s) {
             // The range has both ends included, so 40 to 45 makes six glyphs, which land on 33 to
             // 38.
             for (int i = 0; i < 6; ++i)
                 s.setGlyph(kCurrent + i, s.glyph(40 + i));
         }},
        {"Copy", EditorEvent::menu(CmdCopy), [](Seen& s) { s.clipboard = Bytes(kGlyph.begin(), kGlyph.end()); }},
        {"Paste", EditorEvent::menu(CmdPaste),
         [](Seen& s) { std::copy(kClipboardGlyph.begin(), kClipboardGlyph.end(), s.charset.begin() + 8 * kCurrent); }},
        {"ZX 32x24", EditorEvent::menu(CmdMapSize32x24), mapSize(32, 24)},
        {"Atari 40x24", EditorEvent::menu(CmdMapSize40x24), mapSize(40, 24)},
        {"C64 40x25", EditorEvent::menu(CmdMapSize40x25), mapSize(40, 25)},
        {"PC 80x50", EditorEvent::menu(CmdMapSize80x50), mapSize(80, 50)},
        {"USSR 64x30", EditorEvent::menu(CmdMapSize64x30), mapSize(64, 30)},
        {"Fill map with current char", EditorEvent::menu(CmdFillMap),
         [](Seen& s) {
             // Covers the active area alone; cells outside it must keep their pattern. The whole
             // cell becomes 33, upper bits included.
             for (int x = 0; x < 40; ++x)
                 for (int y = 0; y < 24; ++y)
                     s.cell(x, y) = kCurrent;
         }},
        {"Grid on map", EditorEvent::menu(CmdGridOnMap),
         [](Seen& s) {
             s.mapGrid = 0;
             s.menuChecked = {{CmdGridOnMap, false}};
         }},
        {"IBM PC CGA", EditorEvent::menu(CmdCharsetIbmCga), preset("cga", black, white, 0)},
        {"C64 CAPS", EditorEvent::menu(CmdCharsetC64), preset("c64", {46, 44, 155}, {112, 109, 235}, 1)},
        {"Atari XL", EditorEvent::menu(CmdCharsetAtariXl), preset("atari", {1, 78, 157}, {97, 174, 253}, 2, 1)},
        {"IBM PC 866", EditorEvent::menu(CmdCharsetIbm866), preset("cp866", black, white, 3)},
        {"ZX Spectrum", EditorEvent::menu(CmdCharsetZxSpectrum), preset("zx", {203, 203, 203}, black, 4)},
        {"ZX80", EditorEvent::menu(CmdCharsetZx80), preset("zx80", white, black, 5)},
        {"Microsha(USSR)", EditorEvent::menu(CmdCharsetMicrosha), preset("microsha", black, white, 6)},
        {"Jupiter Ace", EditorEvent::menu(CmdCharsetJupiterAce), preset("ace", black, white, 7)},
        {"Hex numbers", EditorEvent::menu(CmdHexNumbers),
         [](Seen& s) {
             writeHexCharset(s.charset);
             // The expectation uses the same function as the command, so one glyph is checked
             // against rows written by hand: 0xA7 shows an A in the left four columns and a 7 in
             // the right four.
             EXPECT_EQ(s.glyph(0xA7), (Rows{0x00, 0x4E, 0xA2, 0xE2, 0xA2, 0xA2, 0xA2, 0x00}));
             s.colorBit0 = {0, 0, 0};
             s.colorBit1 = {255, 255, 255};
         }},
        {"Color for bit=1...", EditorEvent::menu(CmdColorBit1),
         [&](Seen& s) {
             s.colourRequests = 1;
             s.colorBit1 = kChosen;
         }},
        {"Color for bit=0...", EditorEvent::menu(CmdColorBit0),
         [&](Seen& s) {
             s.colourRequests = 1;
             s.colorBit0 = kChosen;
         }},
        {"rotate clockwise", EditorEvent::menu(CmdRotateClockwise),
         glyphOp({0x7F, 0x09, 0x09, 0x09, 0x01, 0x00, 0x80, 0xC0})},
        {"rotate anticlockwise", EditorEvent::menu(CmdRotateAnticlockwise),
         glyphOp({0x03, 0x01, 0x00, 0x80, 0x90, 0x90, 0x90, 0xFE})},
        {"Insert char", EditorEvent::menu(CmdMapInsertChar), mapEdit([&](Seen& s) {
             // Reading from the pattern function and not from the cells lets the loop run in
             // either direction. Cell (4, 2) becomes 3003, the old value of (3, 2).
             for (int x = 4; x <= 41; ++x)  // the last active cell moves into column 40, column 40 into 41
                 s.cell(x, kPopupRow) = orig(x - 1, kPopupRow);
             s.cell(kPopupColumn, kPopupRow) = 0;
         })},
        {"Delete char", EditorEvent::menu(CmdMapDeleteChar), mapEdit([&](Seen& s) {
             // Column 39 is cleared and not filled from column 40, so here nothing enters from
             // outside the active area, unlike the insertion, which pushes cells out.
             for (int x = 3; x <= 38; ++x)
                 s.cell(x, kPopupRow) = orig(x + 1, kPopupRow);
             s.cell(39, kPopupRow) = 0;
         })},
        {"Insert line", EditorEvent::menu(CmdMapInsertLine), mapEdit([&](Seen& s) {
             // One column more than the 40 active ones moves along, and the old row 23 ends up in
             // row 24, just outside the active area.
             for (int x = 0; x <= 40; ++x) {
                 for (int y = 3; y <= 24; ++y)
                     s.cell(x, y) = orig(x, y - 1);
                 s.cell(x, kPopupRow) = 0;
             }
         })},
        {"Delete line", EditorEvent::menu(CmdMapDeleteLine), mapEdit([&](Seen& s) {
             for (int x = 0; x <= 40; ++x) {
                 // Row 23 is cleared and row 24 stays as it was; again column 40 moves with the
                 // active ones.
                 for (int y = 2; y <= 22; ++y)
                     s.cell(x, y) = orig(x, y + 1);
                 s.cell(x, 23) = 0;
             }
         })},
        {"Insert column", EditorEvent::menu(CmdMapInsertColumn), mapEdit([&](Seen& s) {
             for (int y = 0; y < 24; ++y) {
                 // Column 39 moves into column 40, but column 40 does not go on to 41, which is
                 // where this differs from inserting a single character.
                 for (int x = 4; x <= 40; ++x)
                     s.cell(x, y) = orig(x - 1, y);
                 s.cell(kPopupColumn, y) = 0;
             }
         })},
        {"Delete column", EditorEvent::menu(CmdMapDeleteColumn), mapEdit([&](Seen& s) {
             for (int y = 0; y < 24; ++y) {
                 // Columns 4 to 39 move one to the left in the 24 active rows; column 39 becomes 0
                 // and column 40 is left alone.
                 for (int x = 3; x <= 38; ++x)
                     s.cell(x, y) = orig(x + 1, y);
                 s.cell(39, y) = 0;
             }
         })},
        {"Hi-res", EditorEvent::menu(CmdViewHiRes), view(CharView::HiRes)},
        {"C64 multicolour", EditorEvent::menu(CmdViewC64Multicolour), view(CharView::C64Multicolour)},
        {"Atari ANTIC 4", EditorEvent::menu(CmdViewAntic4), view(CharView::Antic4)},
        {"Atari ANTIC 5 (double height)", EditorEvent::menu(CmdViewAntic5), view(CharView::Antic5)},
        {"Colours\x85", EditorEvent::menu(CmdViewColours), [](Seen&) {}},  // hi-res has no palette to choose from
        {"Pen 1", EditorEvent::menu(CmdPen1), pen(1)},
        {"Pen 2", EditorEvent::menu(CmdPen2), pen(2)},
        {"Pen 3", EditorEvent::menu(CmdPen3), pen(3)},
        {"IBM PC CGA", EditorEvent::menu(CmdMachineIbmCga), machine(0)},
        {"C64 CAPS", EditorEvent::menu(CmdMachineC64), machine(1)},
        {"Atari XL", EditorEvent::menu(CmdMachineAtariXl), machine(2)},
        {"IBM PC 866", EditorEvent::menu(CmdMachineIbm866), machine(3)},
        {"ZX Spectrum", EditorEvent::menu(CmdMachineZxSpectrum), machine(4)},
        {"ZX80", EditorEvent::menu(CmdMachineZx80), machine(5)},
        {"Microsha(USSR)", EditorEvent::menu(CmdMachineMicrosha), machine(6)},
        {"Jupiter Ace", EditorEvent::menu(CmdMachineJupiterAce), machine(7)},
        {"Cell colours", EditorEvent::menu(CmdCellColours),
         [&](Seen& s) {
             // The plane starts hidden, so the first use of the command shows it, and the marks
             // are refreshed along with it.
             s.cellColoursShown = true;
             colourItems(s, true);
         }},
        {"Pen colour\x85", EditorEvent::menu(CmdCellPen), [](Seen& s) { s.penRequests = 1; }},  // cancelled
        {"Paint codes", EditorEvent::menu(CmdPaintCodes), paintMode(PaintMode::Codes)},
        {"Paint colours", EditorEvent::menu(CmdPaintColours), paintMode(PaintMode::Colours)},
        {"Paint codes and colours", EditorEvent::menu(CmdPaintCodesAndColours), paintMode(PaintMode::CodesAndColours)},
        {"Cell colours", EditorEvent::menu(CmdSaveCellColours),
         [&](Seen& s) {
             s.requests = {saveTitle + dir + "charmap.col|Cell colours (*.col)|*.col"};
             s.lastDirectory = dir + "out/";
             // One byte a cell for the 40 x 24 active cells, still holding the start colour
             // because nothing has been painted.
             s.savedFiles["saved.col"] = Bytes(40 * 24, kStartCellColour);
         }},
        {"Remove duplicate glyphs", EditorEvent::menu(CmdRemoveDuplicateGlyphs),
         compacted({true, false, CompactOrder::Code, false, {}, 256})},
        {"Remove unused glyphs", EditorEvent::menu(CmdRemoveUnusedGlyphs),
         compacted({false, true, CompactOrder::Code, false, {}, 256})},
        {"Sort by use", EditorEvent::menu(CmdSortGlyphsByUse), compacted({false, false, CompactOrder::Code, true, {}, 256})},
        {"Keep 0\x96" "63", EditorEvent::menu(CmdKeepTextGlyphs), [](Seen& s) { s.menuChecked = {{CmdKeepTextGlyphs, true}}; }},
        // The block commands with nothing selected change nothing; a paste
        // finds no block, picture or text on the clipboard.
        {"Copy block", EditorEvent::menu(CmdBlockCopy), [](Seen&) {}},
        {"Cut block", EditorEvent::menu(CmdBlockCut), [](Seen&) {}},
        {"Paste block", EditorEvent::menu(CmdBlockPaste), [](Seen&) {}},
        {"Transparent", EditorEvent::menu(CmdBlockTransparent),
         [](Seen& s) { s.menuChecked = {{CmdBlockTransparent, true}}; }},
        {"Fill with current char", EditorEvent::menu(CmdBlockFill), [](Seen&) {}},
        {"Flip left-right", EditorEvent::menu(CmdBlockFlipLeftRight), [](Seen&) {}},
        {"Flip up-down", EditorEvent::menu(CmdBlockFlipUpDown), [](Seen&) {}},
        {"Turn clockwise", EditorEvent::menu(CmdBlockTurnClockwise), [](Seen&) {}},
        {"Turn anticlockwise", EditorEvent::menu(CmdBlockTurnAnticlockwise), [](Seen&) {}},
        {"Select none", EditorEvent::menu(CmdSelectNone), [](Seen&) {}},
    };
    // The shift buttons are control events: they leave atariScreenCodes alone.
    auto button = [&](Rows rows) {
        return [rows](Seen& s) {
            s.setGlyph(kCurrent, rows);
            // Puts back the prepared value, since run() sets it to 0 for the menu commands before
            // it calls the row.
            s.atariScreenCodes = 1;
        };
    };
    const Case buttons[] = {
        {"<", EditorEvent::control(ShiftLeftButtonGadget, 0), button({0xF1, 0x01, 0x01, 0xE1, 0x01, 0x01, 0x03, 0x06})},
        {">", EditorEvent::control(ShiftRightButtonGadget, 0),
         button({0x7C, 0x40, 0x40, 0x78, 0x40, 0x40, 0xC0, 0x81})},
        {"^", EditorEvent::control(ShiftUpButtonGadget, 0), button({0x80, 0x80, 0xF0, 0x80, 0x80, 0x81, 0x03, 0xF8})},
        {"v", EditorEvent::control(ShiftDownButtonGadget, 0), button({0x03, 0xF8, 0x80, 0x80, 0xF0, 0x80, 0x80, 0x81})},
    };

    std::vector<int> covered;
    // Runs one row: snapshot, expectation, event, comparison. The expectation has to be built
    // before the event because some rows read the editor while it is still in the prepared state.
    auto run = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        prepare();
        Seen want = see();
        want.atariScreenCodes = 0;
        c.expect(want);
        editor->handleEvent(c.event);
        expectSame(see(), want);
        // Button rows are left out of the record, which is later compared with menu commands
        // alone.
        if (c.event.kind == EditorEvent::Kind::Menu) {
            covered.push_back(c.event.target);
            EXPECT_EQ(commandText(c.event.target), c.name);
        }
    };
    for (const Case& c : cases)
        run(c);
    for (const Case& c : buttons)
        run(c);

    // From glyph 0 each of the three font saves writes its whole length.
    for (const auto& [command, length] : {std::pair{CmdSaveFont768, 768}, {CmdSaveFont1024, 1024},
                                          {CmdSaveFont2048, 2048}}) {
        SCOPED_TRACE(commandText(command));
        prepare();
        // Fetched after prepare(), which replaces the editor, so a reference kept from an earlier
        // round would dangle.
        EditorState& s = editor->state();
        // With the start at byte 0 the 2048-byte save just fits the charset, and so has to write a
        // file here and not the message it gives from glyph 33.
        s.currentChar = 0;
        s.cursorColumn = s.cursorRow = 0;
        editor->handleEvent(EditorEvent::menu(command));
        EXPECT_TRUE(platform->messages.empty());
        const Bytes saved = readFile(root / "out/saved.fnt");
        // The size is checked on its own first, so a missing or cut-off file shows its length in
        // the failure.
        EXPECT_EQ(saved.size(), static_cast<std::size_t>(length));
        EXPECT_TRUE(saved == Bytes(s.charset.begin(), s.charset.begin() + length));
    }

    std::vector<int> all;
    for (const Command& c : commands())
        if (c.inMenu)
            all.push_back(c.id);
    // Comparing the lists in order reports a menu command without a row, a row that runs twice and
    // a row in the wrong place.
    EXPECT_EQ(covered, all) << "every command with a menu item, in id order";
}

}  // namespace
}  // namespace tilvero
