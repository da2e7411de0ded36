// Builds Qt menus from the command table of ui/commands.h: the menu bar and
// both popups come from the same builder, every action is keyed by its
// command id and takes its text, keys and mark from the command's row.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "ui/commands.h"

namespace tilvero {

using CommandSink = std::function<void(int command)>;

struct BuiltMenu {
    std::map<int, QAction*> actions;     // by command id
    std::vector<QMenu*> watched;         // the menus whose opening the editor follows
};

// Lines whose first level are titles go into bar; otherwise into menu.
BuiltMenu buildMenuBar(QMenuBar* bar, std::span<const MenuLine> lines, const CommandSink& onCommand);
BuiltMenu buildPopup(QMenu* menu, std::span<const MenuLine> lines, const CommandSink& onCommand);

// The keys of the commands that have no menu item, acting while window is
// active, and in the map window those of its own; they belong to the window
// and leave its actions alone.
enum class KeyWindow { Main, Map };
void addKeyCommands(QWidget* window, KeyWindow which, const CommandSink& onCommand);

}  // namespace tilvero
