#include "ui/rendering.h"
namespace tilvero {  // placeholders
std::string mainWindowTitle(const EditorState& s) { return s.titleBase; }
std::string dataFieldText(const EditorState&) { return {}; }
std::string rangeBeginLabelText(int) { return {}; }
std::string rangeEndLabelText(int) { return {}; }
std::string mapWindowTitle(const EditorState&, int, int) { return {}; }
Renderer::Renderer(EditorState& state, Platform& platform) : state_(state), platform_(platform) {}
void Renderer::redrawOverview() {}
void Renderer::drawCursorHighlight() {}
void Renderer::redrawEditor() {}
void Renderer::redrawMap() {}
void Renderer::refreshCharset() {}
void Renderer::moveCursor(int, int) {}
void Renderer::updateRangeLabels() {}
void Renderer::showOverviewHover(int, int) {}
void Renderer::showDragPreview(int, int) {}
void Renderer::showMapHover(int, int) {}
}
