#include "ui/qt/escape_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>

namespace tilvero {

EscapeFilter::EscapeFilter(std::function<bool(QObject*)> belongs, std::function<void()> wake)
    : belongs_(std::move(belongs)), wake_(std::move(wake))
{
    qApp->installEventFilter(this);
}

EscapeFilter::~EscapeFilter()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool EscapeFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape)
            break;
        // A dialog, an open menu or popup, or the menu bar still in keyboard
        // mode after its menu was closed handles Escape itself.
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
            qobject_cast<QMenuBar*>(QApplication::focusWidget()) || qobject_cast<QMenuBar*>(watched) ||
            !belongs_(watched))
            break;
        held_ = true;
        if (wake_)
            wake_();
        return true;  // the Escape test ends the loop before any handler sees the key
    }
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            held_ = false;
        break;
    case QEvent::ApplicationDeactivate:
        held_ = false;  // the release will go to another program
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tilvero
