/*
 * Turns three key combinations on a window into undo and redo commands. Each gets a QShortcut that
 * hands its command to the callback, while an event filter on the application keeps a focused
 * child widget from claiming the key first. The shortcuts and the filter are children of the
 * window and go with it.
 */
#include "ui/qt/undo_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>

#include "ui/commands.h"

namespace tilvero {
namespace {

const QKeySequence kUndoKey(Qt::CTRL | Qt::Key_Z);
const QKeySequence kRedoKeys[] = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};

bool isUndoKey(const QKeyEvent* key)
{
    const QKeySequence pressed(key->keyCombination());
    return pressed == kUndoKey || pressed == kRedoKeys[0] || pressed == kRedoKeys[1];
}

// A text field of the window would take these keys for its own text; the
// window's keys win, as in every other part of it.
class KeepKeysForWindow final : public QObject {
public:
    explicit KeepKeysForWindow(QWidget* window) : QObject(window), window_(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends ShortcutOverride to the focused widget before it tries the shortcuts; a widget
        // that accepts it gets the key as ordinary input. Ignoring the event and returning true
        // hides it from the widget, so the shortcut fires.
        if (event->type() == QEvent::ShortcutOverride && isUndoKey(static_cast<QKeyEvent*>(event))) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == window_) {
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
};

}  // namespace

void addUndoKeys(QWidget* window, std::function<void(int command)> send)
{
    auto bind = [&](const QKeySequence& key, int command) {
        auto* shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, [send, command] { send(command); });
    };
    bind(kUndoKey, CmdUndo);
    for (const QKeySequence& key : kRedoKeys)
        bind(key, CmdRedo);
    new KeepKeysForWindow(window);
}

}  // namespace tilvero
