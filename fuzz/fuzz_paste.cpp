// Paste of an arbitrary clipboard block at any currentChar, then Copy back:
// only a block of exactly 8 bytes under the editor's format changes a glyph.
// Then the same bytes as a block of map cells, a run of glyphs and a
// picture from another program: a block floats exactly as it was encoded or
// not at all, a run writes its glyphs or the glyph's own paste runs, a
// picture floats as cells or says why; the map never changes by a paste.
//
// Input: byte 0 currentChar, byte 1 flags (bit 0 the format could not be
// registered, bit 1 another program holds the clipboard, bit 2 no block under
// the format, bit 3 a block under another format too, bit 4 the range is
// enabled, bit 5 the bytes are offered as a picture as well), then the block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/charset_ops.h"
#include "core/map_block.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/fake_host.h"
#include "ui/block_clipboard.h"

using namespace tilvero;
using namespace tilvero::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ByteSource source(data, size);
    const std::uint8_t current = source.byte();
    const std::uint8_t flags = source.byte();
    const auto rest = source.rest();
    const std::vector<std::uint8_t> block(rest.begin(), rest.end());

    EditorState state;
    initEditorState(state, "/nonexistent/");
    for (int i = 0; i < kCharsetBytes; ++i)
        state.charset[i] = static_cast<std::uint8_t>(i * 7 + 3);
    state.currentChar = current;
    state.cursorColumn = current % 16;
    state.cursorRow = current / 16;
    state.rangeEnabled = flags & 0x10;
    state.rangeBegin = 0;
    state.rangeEnd = 255;

    testing::FakeHost host;
    host.clipboardFake.registrationFails = flags & 1;
    registerGlyphClipboardFormat(state, host);
    const std::uint32_t format = state.glyphClipboardFormatId;
    require((format == 0) == bool(flags & 1), "registration result");
    const std::vector<std::uint8_t> foreign = {1, 2, 3};
    if (flags & 8)
        host.clipboardFake.blocks[format + 1] = foreign;
    if (!(flags & 4))
        host.clipboardFake.blocks[format] = block;
    host.clipboardFake.openFails = flags & 2;

    const CharsetBuffer before = state.charset;
    pasteGlyphFromClipboard(state, host);

    const bool noFormat = format == 0;
    const bool opened = !noFormat && !(flags & 2);
    const bool hasBlock = opened && !(flags & 4);
    const bool accepted = hasBlock && block.size() == 8;
    CharsetBuffer expected = before;
    if (accepted)
        for (int r = 0; r < 8; ++r)
            expected[8 * current + r] = block[r];
    require(state.charset == expected, "paste changed the charset wrongly");
    require(state.currentChar == current, "paste moved the cursor");
    require(accepted == (host.refreshes > 0), "refresh after paste");
    const bool message = noFormat || (opened && !hasBlock);
    require(host.messages.size() == (message ? 1u : 0u), "message count after paste");
    if (message)
        require(host.messages[0] == testing::Message{"clipboard", "No format available"}, "paste message");
    require(!host.clipboardFake.isOpen, "clipboard left open");
    require(host.clipboardFake.opens == host.clipboardFake.closes, "clipboard opens and closes differ");

    require(clipboardHasGlyph(state, host) == hasBlock, "clipboardHasGlyph");
    require(!host.clipboardFake.isOpen, "clipboard left open by the query");

    // Copy puts exactly the current glyph back and leaves other formats alone.
    host.messages.clear();
    copyGlyphToClipboard(state, host);
    if (opened) {
        const std::vector<std::uint8_t> glyph(state.charset.begin() + 8 * current,
                                              state.charset.begin() + 8 * current + 8);
        require(host.clipboardFake.blocks.at(format) == glyph, "copy did not store the glyph");
        require(host.messages.empty(), "copy showed a message");
    } else {
        const testing::Message reported = noFormat ? testing::Message{"clipboard", "No format available"}
                                                   : testing::Message{"clipboard", "clipboard error"};
        require(host.messages.size() == 1 && host.messages[0] == reported, "copy failure message");
    }
    if (flags & 8)
        require(host.clipboardFake.blocks.at(format + 1) == foreign, "copy replaced another format");
    require(state.charset == expected, "copy changed the charset");

    // The bytes as another program's block of cells and run of glyphs.
    EditorState cells;
    initEditorState(cells, "/nonexistent/");
    fillCharacterMapInitial(cells);
    cells.charset = before;
    cells.currentChar = current;
    testing::FakeHost other;
    registerGlyphClipboardFormat(cells, other);
    registerBlockClipboardFormats(cells, other);
    const BlockClipboardFormats& f = cells.blockFormats;
    other.clipboardFake.blocks[f.block] = block;
    if (flags & 0x20)
        other.clipboardFake.blocks[f.picture] = block;
    const std::optional<MapBlock> decoded = decodeBlock(block);
    const bool wellFormed = block.size() >= 2 && block[0] >= 1 && block[0] <= 80 && block[1] >= 1 &&
                            block[1] <= 50 && block.size() == 2 + 2 * std::size_t(block[0]) * block[1];
    require(decoded.has_value() == wellFormed, "a block taken or refused wrongly");
    const CharacterMap mapBefore = cells.characterMap;
    pasteOntoMap(cells, other, current % 40, current % 24);
    require(cells.characterMap == mapBefore, "a paste changed the map");
    if (decoded) {
        require(blockFloats(cells) && cells.floatingBlock == *decoded && encodeBlock(*decoded) == block,
                "the block does not float as encoded");
        require(cells.charset == before, "a block changed the charset");
    } else if (!(flags & 0x20)) {
        require(!blockFloats(cells), "a refused block floats");
    }
    // Stamped wherever it floats, it writes inside the active map only.
    stampFloatingBlock(cells, other);
    for (int x = 0; x < kMapColumns; ++x)
        for (int y = 0; y < kMapRows; ++y)
            require((x < cells.mapWidth && y < cells.mapHeight) ||
                        mapCell(cells, x, y) == mapBefore[std::size_t(kMapRows * x + y)],
                    "a stamp wrote past the active map");

    other.clipboardFake.blocks.clear();
    other.clipboardFake.blocks[f.glyphs] = block;
    cells.charset = before;
    other.messages.clear();
    pasteGlyphs(cells, other);
    const bool run = !block.empty() && block.size() % 8 == 0 && block.size() <= 2048;
    CharsetBuffer afterRun = before;
    if (run)
        for (std::size_t i = 0; i < block.size() && 8 * std::size_t(current) + i < afterRun.size(); ++i)
            afterRun[8 * std::size_t(current) + i] = block[i];
    require(cells.charset == afterRun, "a run of glyphs pasted wrongly");
    require(run || other.messages.size() == 1, "a refused run did not fall back to the glyph's paste");
    return 0;
}
