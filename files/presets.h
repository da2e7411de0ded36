// The eight built-in charsets and the generated hex-digit charset.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/editor_state.h"
#include "core/host.h"

namespace tilvero {

struct CharsetPreset {
    std::string_view name;               // short name: the command table and command lines find it by this
    std::span<const std::uint8_t> source;
    int length;                          // bytes copied to the start of the charset
    bool mirror;                         // inverse of the copied bytes written right behind them
    Rgb colorBit0;
    Rgb colorBit1;
    bool setsAtariScreenCodes;
};

// All eight, in the order of their commands; the one of a short name, or nullptr.
std::span<const CharsetPreset> charsetPresets();
const CharsetPreset* charsetPresetNamed(std::string_view name);

// What the two commands write into the charset, without colours or refresh.
void writeCharsetPreset(CharsetBuffer& charset, const CharsetPreset& preset);
void writeHexCharset(CharsetBuffer& charset);

void loadCharsetPreset(EditorState& state, EditorHost& host, const CharsetPreset& preset);
void generateHexCharset(EditorState& state, EditorHost& host);

}  // namespace tilvero
