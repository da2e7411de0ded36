// Ctrl+Z (undo), Ctrl+Shift+Z and Ctrl+Y (redo) on a window of the editor:
// keys without a menu item, sent on as the commands CmdUndo and CmdRedo.
#pragma once

#include <QWidget>
#include <functional>

namespace tilvero {

void addUndoKeys(QWidget* window, std::function<void(int command)> send);

}  // namespace tilvero
