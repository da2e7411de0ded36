#include "ui/qt/escape_filter.h"

#include <QApplication>
#include <QKeyEvent>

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
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || !belongs_(watched))
            break;  // the dialog, menu or popup handles it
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
