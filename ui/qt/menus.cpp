#include "ui/qt/menus.h"

#include <vector>

#include "ui/qt/text.h"

namespace tilvero {
namespace {

QString menuText(std::string_view text)
{
    QString s = eightBitToQString(text);
    s.replace('&', "&&");  // Qt would take '&' for a mnemonic marker
    return s;
}

BuiltMenu build(QMenuBar* bar, QMenu* root, std::span<const MenuLine> lines, const CommandSink& onCommand)
{
    BuiltMenu built;
    std::vector<QMenu*> open;
    if (root)
        open.push_back(root);
    for (const MenuLine& line : lines) {
        switch (line.kind) {
        case MenuLine::Title:
            if (bar && open.empty()) {
                QMenu* menu = bar->addMenu(menuText(line.text));
                built.titles[menu->title()] = menu;
                open.push_back(menu);
                break;
            }
            [[fallthrough]];
        case MenuLine::Submenu:
            if (!open.empty())
                open.push_back(open.back()->addMenu(menuText(line.text)));
            break;
        case MenuLine::End:
            if (!open.empty())
                open.pop_back();
            break;
        case MenuLine::Separator:
            if (!open.empty())
                open.back()->addSeparator();
            break;
        case MenuLine::Item: {
            if (open.empty())
                break;
            QAction* action = open.back()->addAction(menuText(line.text));
            const int command = line.command;
            action->setData(command);
            action->setCheckable(isCheckableCommand(command));
            if (!line.shortcut.empty()) {
                action->setShortcut(QKeySequence(QString::fromLatin1(line.shortcut.data(), qsizetype(line.shortcut.size()))));
                action->setShortcutContext(Qt::WindowShortcut);
            }
            QObject::connect(action, &QAction::triggered, action, [onCommand, command] {
                if (onCommand)
                    onCommand(command);
            });
            built.actions[command] = action;
            break;
        }
        }
    }
    return built;
}

}  // namespace

bool isCheckableCommand(int command)
{
    return command == CmdDragSwap || command == CmdDragCopy || command == CmdGridOnMap;
}

BuiltMenu buildMenuBar(QMenuBar* bar, std::span<const MenuLine> lines, const CommandSink& onCommand)
{
    return build(bar, nullptr, lines, onCommand);
}

BuiltMenu buildPopup(QMenu* menu, std::span<const MenuLine> lines, const CommandSink& onCommand)
{
    return build(nullptr, menu, lines, onCommand);
}

}  // namespace tilvero
