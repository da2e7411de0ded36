// Paste of an arbitrary clipboard block at any currentChar, then Copy back:
// only a block of exactly 8 bytes under the editor's format changes a glyph.
//
// Input: byte 0 currentChar, byte 1 flags (bit 0 the format could not be
// registered, bit 1 another program holds the clipboard, bit 2 no block under
// the format, bit 3 a block under another format too, bit 4 the range is
// enabled), then the block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/charset_ops.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/fake_host.h"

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
    return 0;
}
