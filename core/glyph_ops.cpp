#include "core/glyph_ops.h"
namespace tilvero {
void applyGlyphOp(EditorState&, EditorHost& host, GlyphOp) { host.refreshCharset(); }  // placeholder
}
