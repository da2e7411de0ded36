// A screen file of the C64, the ZX Spectrum or the PC dropped on the map: its
// codes and cell colours (and its charset, where it brings one) become the
// map's, read through the converter's table of screen formats.
#pragma once

#include <string>

#include "core/editor_state.h"
#include "core/host.h"

namespace tilvero {

// A readable screen file named as one (.scr, .tap, .xb, .ans: the names a
// charset or a map also takes are left to those) is loaded here and true
// returned; anything else is left to the other drops.
bool dropScreen(EditorState& state, EditorHost& host, const std::string& path);

}  // namespace tilvero
