// Font, map and image files, and the three ways a file reaches the editor.
#pragma once

#include <string>

#include "core/editor_state.h"
#include "core/host.h"
#include "core/rgb_image.h"

namespace tilvero {

// Each caller of loadFont follows it with the charset refresh.
void loadFont(EditorState& state, EditorHost& host, const std::string& path);
void loadMap(EditorState& state, EditorHost& host, const std::string& path);
void openFile(EditorState& state, EditorHost& host);
// 768, 1024 or 2048 save that many bytes from glyph currentChar; -1 saves the map.
void saveFile(EditorState& state, EditorHost& host, int length);
void saveCharsetImage(EditorState& state, EditorHost& host, const RgbImage& overviewImage);

// The cells' colours as a file of their own (.col): one byte a cell of the
// active map, row by row, as the map file keeps the codes. A file of another
// size is refused; a loaded one is shown.
bool isCellColourFile(const std::string& path);  // by its name: ".col" in any case
void loadCellColours(EditorState& state, EditorHost& host, const std::string& path);
void saveCellColours(EditorState& state, EditorHost& host);
// The two canvases that take dropped files.
enum class DropCanvas { Overview, Map };
void handleFileDrop(EditorState& state, EditorHost& host, DropCanvas canvas, const std::string& paths);

}  // namespace tilvero
