// The eight built-in charsets and the generated hex-digit charset.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/editor_state.h"
#include "core/host.h"

namespace tilvero {

struct CharsetPreset {
    int command;                         // CommandId that loads it
    std::string_view menuText;
    std::span<const std::uint8_t> source;
    int length;                          // bytes copied to the start of the charset
    bool mirror;                         // inverse of the copied bytes written right behind them
    Rgb colorBit0;
    Rgb colorBit1;
    bool setsAtariScreenCodes;
};

// The preset loaded by a command 30..37, or nullptr.
const CharsetPreset* charsetPresetFor(int command);

void loadCharsetPreset(EditorState& state, EditorHost& host, const CharsetPreset& preset);
void generateHexCharset(EditorState& state, EditorHost& host);

}  // namespace tilvero
