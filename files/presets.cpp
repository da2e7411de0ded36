#include "files/presets.h"
namespace tilvero {  // placeholders
const CharsetPreset* charsetPresetFor(int) { return nullptr; }
void loadCharsetPreset(EditorState&, EditorHost&, const CharsetPreset&) {}
void generateHexCharset(EditorState&, EditorHost&) {}
}
