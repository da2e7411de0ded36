// Pictures dropped on the editor: a drawn screen on the map becomes the
// charset and the map, a 16 x 16 sheet on the overview becomes the charset.
#pragma once

#include <string>

#include "core/editor_state.h"
#include "core/host.h"
#include "files/file_ops.h"

namespace tilvero {

// A readable PNG, BMP or GIF file (or a JPEG, to be refused) dropped on the
// overview or the map is loaded here and true returned; anything else is
// left to handleFileDrop.
bool dropPicture(EditorState& state, EditorHost& host, DropCanvas canvas, const std::string& path);

}  // namespace tilvero
