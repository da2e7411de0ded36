// Pictures dropped on the editor: a drawn screen on the map becomes the
// charset and the map, a 16 x 16 sheet on the overview becomes the charset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/editor_state.h"
#include "core/host.h"
#include "files/file_ops.h"

namespace tilvero {

// A readable PNG, BMP or GIF file (or a JPEG, to be refused) dropped on the
// overview or the map is loaded here and true returned; anything else is
// left to handleFileDrop.
bool dropPicture(EditorState& state, EditorHost& host, DropCanvas canvas, const std::string& path);

// A dropped regular file of `size` bytes read whole, at most `limit` bytes
// and one more, so that one grown past the limit since it was sized shows
// as longer than the limit. Nothing where it cannot be opened, which a
// message box titled `title` says.
std::optional<std::vector<std::uint8_t>> readDroppedFile(EditorHost& host, const std::string& path, std::int64_t size,
                                                         std::size_t limit, const char* title);

}  // namespace tilvero
