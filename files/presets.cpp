/*
 * Fills the editor's charset from a table of built-in presets or with generated hex-digit glyphs.
 * The two write functions touch only the buffer they are given. The load and generate functions
 * call them on the editor's state, set the two colours as well, and ask the host for a refresh
 * last, once the new state is in place.
 */
#include "files/presets.h"

#include <algorithm>
#include <cstddef>

#include "core/map_typing.h"
#include "core/text_codes.h"
#include "files/charset_data.h"

namespace tilvero {

namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// The name is a key twice over: charsetPresetNamed searches by it, and loadCharsetPreset passes it
// to textCodesIndex to choose the typing codes.
const CharsetPreset kPresets[] = {
    {"cga", kCharsetIbmCga, 2048, false, kBlack, kWhite, false},
    {"c64", kCharsetC64, 2048, false, {46, 44, 155}, {112, 109, 235}, false},
    {"atari", kCharsetAtariXl, 1024, true, {1, 78, 157}, {97, 174, 253}, true},
    {"cp866", kCharsetIbm866, 2048, false, kBlack, kWhite, false},
    {"zx", kCharsetZxSpectrum, 1152, false, {203, 203, 203}, kBlack, false},
    {"zx80", kCharsetZx80, 512, true, kWhite, kBlack, false},
    {"microsha", kCharsetMicrosha, 1024, true, kBlack, kWhite, false},
    {"ace", kCharsetJupiterAce, 1024, true, kBlack, kWhite, false},
};

// Digits 0..F, 3 pixels wide in columns 0..2, rows 1..6.
constexpr std::uint8_t HexDigitTable[16][8] = {
    {0x00, 0xE0, 0xA0, 0xA0, 0xA0, 0xA0, 0xE0, 0x00},
    {0x00, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00},
    {0x00, 0xE0, 0x20, 0xE0, 0x80, 0xA0, 0xE0, 0x00},
    {0x00, 0xE0, 0x20, 0xE0, 0x20, 0x20, 0xE0, 0x00},
    {0x00, 0x20, 0xA0, 0xA0, 0xE0, 0x20, 0x20, 0x00},
    {0x00, 0xE0, 0x80, 0xE0, 0x20, 0x20, 0xE0, 0x00},
    {0x00, 0xE0, 0x80, 0xE0, 0xA0, 0xA0, 0xE0, 0x00},
    {0x00, 0xE0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00},
    {0x00, 0xE0, 0xA0, 0xE0, 0xA0, 0xA0, 0xE0, 0x00},
    {0x00, 0xE0, 0xA0, 0xE0, 0x20, 0x20, 0xE0, 0x00},
    {0x00, 0x40, 0xA0, 0xE0, 0xA0, 0xA0, 0xA0, 0x00},
    {0x00, 0xE0, 0xA0, 0xC0, 0xA0, 0xA0, 0xE0, 0x00},
    {0x00, 0xE0, 0xA0, 0x80, 0x80, 0xA0, 0xE0, 0x00},
    {0x00, 0xC0, 0xA0, 0xA0, 0xA0, 0xA0, 0xC0, 0x00},
    {0x00, 0xE0, 0x80, 0xC0, 0x80, 0x80, 0xE0, 0x00},
    {0x00, 0xE0, 0x80, 0xC0, 0x80, 0x80, 0x80, 0x00},
};

}  // namespace

std::span<const CharsetPreset> charsetPresets() { return kPresets; }

// The match is exact and case-sensitive. The pointer leads into the static table, so it stays
// valid and must not be freed; an unknown name gives nullptr.
const CharsetPreset* charsetPresetNamed(std::string_view name)
{
    for (const CharsetPreset& preset : kPresets)
        if (preset.name == name)
            return &preset;
    return nullptr;
}

// Bytes past the copied and mirrored part keep their old contents: "zx80" copies 512 bytes, writes
// their inverse to 512..1023 and leaves the rest alone.
void writeCharsetPreset(CharsetBuffer& charset, const CharsetPreset& preset)
{
    // Clamped so that a malformed row can never write past the buffer.
    const std::size_t length =
        std::min({static_cast<std::size_t>(std::max(preset.length, 0)), preset.source.size(), charset.size()});
    std::copy_n(preset.source.begin(), length, charset.begin());
    if (preset.mirror) {
        // Limits the inverse to the room left behind the copy, so a copy that fills the buffer
        // gets none.
        const std::size_t mirrored = std::min(length, charset.size() - length);
        for (std::size_t i = 0; i < mirrored; ++i)
            charset[length + i] = static_cast<std::uint8_t>(charset[i] ^ 0xFF);
    }
}

// The high digit keeps columns 0..2 and the low digit moves to columns 4..6. For glyph 0x1F, row 1
// is 0x40 | (0xE0 >> 4) = 0x4E.
void writeHexCharset(CharsetBuffer& charset)
{
    for (int n = 0; n < kGlyphCount; ++n)
        for (int r = 0; r < 8; ++r)
            charset[8 * n + r] = static_cast<std::uint8_t>(HexDigitTable[n / 16][r] | (HexDigitTable[n % 16][r] >> 4));
}

void loadCharsetPreset(EditorState& state, EditorHost& host, const CharsetPreset& preset)
{
    // Only ever switched on here; a preset without the flag leaves the setting as it was.
    if (preset.setsAtariScreenCodes)
        state.atariScreenCodes = 1;
    writeCharsetPreset(state.charset, preset);
    state.colorBit0 = preset.colorBit0;
    state.colorBit1 = preset.colorBit1;
    // Typing on the map writes this machine's codes from now on.
    setTextMachine(state, host, textCodesIndex(preset.name));
    host.refreshCharset();
}

void generateHexCharset(EditorState& state, EditorHost& host)
{
    state.colorBit1 = kWhite;
    state.colorBit0 = kBlack;
    writeHexCharset(state.charset);
    host.refreshCharset();
}

}  // namespace tilvero
