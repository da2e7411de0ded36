/*
 * Turns a flat run of menu lines into nested Qt menus by keeping a stack of the menus still open:
 * titles and submenus push, ends pop, and items and separators go into the one on top. The menu
 * bar and the popups differ just in whether that stack starts empty or with the popup itself. A
 * separate pass over the command table gives a window the shortcuts that no menu action carries,
 * and an application-wide filter keeps its text fields from claiming those keys first. Both paths
 * end in the caller's command sink, which receives the command's id.
 */
#include "ui/qt/menus.h"

#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <vector>

#include "ui/qt/rotation_icons.h"
#include "ui/qt/text.h"

namespace tilvero {
namespace {

QString menuText(std::string_view text)
{
    QString s = eightBitToQString(text);
    s.replace('&', "&&");  // Qt would take '&' for a mnemonic marker
    return s;
}

// Portable text means the fixed English key names, whatever the user's language; several sequences
// in one string are split at "; ". The length is passed because a string_view need not end in a
// zero.
QList<QKeySequence> keySequences(std::string_view names)
{
    return QKeySequence::listFromString(QString::fromLatin1(names.data(), qsizetype(names.size())),
                                        QKeySequence::PortableText);
}

// Callers pass either bar or root and null for the other. An item whose command is not in the
// table is skipped. A command listed twice gets two working actions, but the map keeps the later
// one.
BuiltMenu build(QMenuBar* bar, QMenu* root, std::span<const MenuLine> lines, const CommandSink& onCommand)
{
    BuiltMenu built;
    std::vector<QMenu*> open;
    if (root)
        open.push_back(root);
    // Radio items next to one another form one exclusive group, so the style
    // draws a radio mark on the chosen one and nothing on the others.
    QActionGroup* radioGroup = nullptr;
    for (const MenuLine& line : lines) {
        const Command* command = line.kind == MenuLine::Item ? findCommand(line.command) : nullptr;
        // Anything other than a radio item ends the group, so radio, radio, separator, radio gives
        // a group of two and a group of one.
        if (!command || command->mark != Mark::Radio)
            radioGroup = nullptr;
        switch (line.kind) {
        case MenuLine::Title:
            // Just a title at the bar's first level becomes a menu of the bar. In a popup, or
            // inside an open menu, it falls through and is built as a submenu, and its watched
            // flag is then not recorded.
            if (bar && open.empty()) {
                QMenu* menu = bar->addMenu(menuText(line.text));
                if (line.watched)
                    built.watched.push_back(menu);
                open.push_back(menu);
                break;
            }
            [[fallthrough]];
        case MenuLine::Submenu:
            if (!open.empty())
                open.push_back(open.back()->addMenu(menuText(line.text)));
            break;
        case MenuLine::End:
            // In a popup, one End too many closes the popup's own level, and the lines after it
            // are dropped.
            if (!open.empty())
                open.pop_back();
            break;
        case MenuLine::Separator:
            if (!open.empty())
                open.back()->addSeparator();
            break;
        case MenuLine::Item: {
            if (open.empty() || !command)
                break;
            QAction* action = open.back()->addAction(menuText(command->text));
            const int id = command->id;
            action->setData(id);
            // Qt flips a checkable action's mark by itself when it is triggered, before the
            // command runs. The state to start with is not set here.
            action->setCheckable(command->mark != Mark::None);
            if (!command->icon.empty())
                action->setIcon(iconFromBmp32(command->icon));
            if (command->mark == Mark::Radio) {
                if (!radioGroup) {
                    radioGroup = new QActionGroup(open.back());
                    radioGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
                }
                radioGroup->addAction(action);
            }
            // Commands of the BothWindows scope get no keys on their item: addKeyCommands binds
            // them, and the same key bound twice in one active window is ambiguous to Qt, which
            // then activates neither.
            if (!command->keys.empty() && command->keyScope == KeyScope::MainWindow) {
                action->setShortcuts(keySequences(command->keys));
                action->setShortcutContext(Qt::WindowShortcut);
            } else if (!command->keys.empty() && command->keyScope == KeyScope::MapWindow) {
                // Shown beside the item; the main window's keys (the data
                // field's Ctrl+C) stay its own: the item takes them only
                // while its menu is open.
                action->setShortcuts(keySequences(command->keys));
                action->setShortcutContext(Qt::WidgetShortcut);
            }
            // The sink is captured by copy, so the caller's own need not outlive this call; the
            // connection ends with the action.
            QObject::connect(action, &QAction::triggered, action, [onCommand, id] {
                if (onCommand)
                    onCommand(id);
            });
            built.actions[id] = action;
            break;
        }
        }
    }
    return built;
}

}  // namespace

namespace {

// A text field of the window would take these keys for its own text; the
// window's keys win, as everywhere else in it.
class KeepKeysForWindow final : public QObject {
public:
    // Being a child of the window, the filter is destroyed with it, and Qt then drops it from the
    // application.
    KeepKeysForWindow(QWidget* window, QList<QKeySequence> keys) : QObject(window), window_(window), keys_(std::move(keys))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends ShortcutOverride before it tries the shortcuts; a widget that accepts it gets
        // the key as ordinary input. Ending the delivery here with the event ignored lets the
        // shortcut fire. The key is compared as a one-stroke sequence.
        if (event->type() == QEvent::ShortcutOverride &&
            keys_.contains(QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination()))) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            // The filter sees the events of the whole application, so keys typed in other windows,
            // dialogs included, must pass through untouched.
            if (widget && widget->window() == window_) {
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    QList<QKeySequence> keys_;
};

}  // namespace

// Call it once for each window: a second call would bind the same keys again and make them
// ambiguous.
void addKeyCommands(QWidget* window, KeyWindow which, const CommandSink& onCommand)
{
    QList<QKeySequence> bound;
    for (const Command& command : commands()) {
        // MainWindow commands are left out, as their menu actions already carry the keys. The main
        // window gets the BothWindows keys, the map window those and its own.
        const bool here = command.keyScope == KeyScope::BothWindows ||
                          (command.keyScope == KeyScope::MapWindow && which == KeyWindow::Map);
        if (command.keys.empty() || !here)
            continue;
        auto* shortcut = new QShortcut(window);
        shortcut->setKeys(keySequences(command.keys));
        bound += shortcut->keys();
        shortcut->setContext(Qt::WindowShortcut);
        const int id = command.id;
        QObject::connect(shortcut, &QShortcut::activated, shortcut, [onCommand, id] {
            if (onCommand)
                onCommand(id);
        });
    }
    new KeepKeysForWindow(window, bound);
}

BuiltMenu buildMenuBar(QMenuBar* bar, std::span<const MenuLine> lines, const CommandSink& onCommand)
{
    return build(bar, nullptr, lines, onCommand);
}

// With the popup already on the stack, items may come first; in a bar, items ahead of the first
// title are dropped.
BuiltMenu buildPopup(QMenu* menu, std::span<const MenuLine> lines, const CommandSink& onCommand)
{
    return build(nullptr, menu, lines, onCommand);
}

}  // namespace tilvero
