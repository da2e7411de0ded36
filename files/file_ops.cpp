#include "files/file_ops.h"
namespace tilvero {  // placeholders
void loadFont(EditorState&, EditorHost&, const std::string&) {}
void loadMap(EditorState&, EditorHost&, const std::string&) {}
void openFile(EditorState&, EditorHost&) {}
void saveFile(EditorState&, EditorHost&, int) {}
void saveCharsetImage(EditorState&, EditorHost&, const RgbImage&) {}
void handleFileDrop(EditorState&, EditorHost&, int, const std::string&) {}
}
