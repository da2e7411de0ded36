// Builds Qt menus from the command tables of ui/commands.h: the menu bar and
// both popups come from the same builder, and every action is keyed by its
// command id.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <map>
#include <span>

#include "ui/commands.h"

namespace tilvero {

using CommandSink = std::function<void(int command)>;

struct BuiltMenu {
    std::map<int, QAction*> actions;     // by command id
    std::map<QString, QMenu*> titles;    // menus of the bar by their title
};

// Lines whose first level are titles go into bar; otherwise into menu.
BuiltMenu buildMenuBar(QMenuBar* bar, std::span<const MenuLine> lines, const CommandSink& onCommand);
BuiltMenu buildPopup(QMenu* menu, std::span<const MenuLine> lines, const CommandSink& onCommand);

// The items that carry a check mark.
bool isCheckableCommand(int command);

}  // namespace tilvero
