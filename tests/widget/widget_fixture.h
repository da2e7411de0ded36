// A real QtPlatform with a real Editor on it, its events recorded on their
// way to the editor, and helpers that feed real Qt input to the widgets.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <vector>

#include "ui/editor.h"
#include "ui/qt/qt_platform.h"
#include "ui/qt/windows.h"

namespace tilvero::testing {

// How long a dialog may take to come up, or to close once answered: far
// beyond any machine's pace, so passing it means the answer was lost.
constexpr int kDialogBoundMs = 30000;

// Fails the test when the dialog is still open kDialogBoundMs after its
// answer, and closes it, so that its exec() returns.
inline void failIfStillOpen(QDialog* d)
{
    QTimer::singleShot(kDialogBoundMs, d, [d] {
        if (!d->isVisible())
            return;
        ADD_FAILURE() << d->metaObject()->className() << " '" << d->windowTitle().toStdString() << "' still open "
                      << kDialogBoundMs / 1000 << " s after the test answered it; closed";
        d->done(QDialog::Rejected);
    });
}

// Runs act on the modal dialog as soon as it is up; the dialog's exec() is
// what the caller then runs. No exec() waits for ever: should no such
// dialog come up within kDialogBoundMs (another one blocking instead), or
// the one answered not close, the test fails saying so and the dialog is
// closed.
template <class Dialog>
void whenModal(std::function<void(Dialog*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, since] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* d = qobject_cast<Dialog*>(modal)) {
            timer->stop();
            timer->deleteLater();
            act(d);
            failIfStillOpen(d);
        } else if (since->elapsed() > kDialogBoundMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no " << Dialog::staticMetaObject.className() << " came up within "
                          << kDialogBoundMs / 1000 << " s"
                          << (modal ? "; closed the " + std::string(modal->metaObject()->className()) + " shown instead" : "");
            if (auto* other = qobject_cast<QDialog*>(modal))
                other->done(QDialog::Rejected);
        }
    });
    timer->start();
}

// The submenu of a menu's actions with the text, and a plain item of a menu.
inline QMenu* submenuOf(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* a : actions)
        if (a->menu() && a->text() == text)
            return a->menu();
    return nullptr;
}
inline QAction* itemOf(QMenu* menu, const QString& text)
{
    for (QAction* a : menu ? menu->actions() : QList<QAction*>{})
        if (!a->menu() && a->text() == text)
            return a;
    return nullptr;
}

// The config directory the suite's main set up (empty at start).
QString& configDirectoryForTests();

struct Box {
    QString title;
    QString text;
    friend bool operator==(const Box&, const Box&) = default;
};

class WidgetTest : public ::testing::Test {
protected:
    void start(QtPlatformOptions options = {}, std::vector<std::string> arguments = {})
    {
        if (!options.messageBox && recordBoxes)
            options.messageBox = [this](const QString& t, const QString& x) { boxes.push_back({t, x}); };
        platform = std::make_unique<QtPlatform>(std::move(options));
        editor = std::make_unique<Editor>(*platform);
        connectPlatformToEditor(*platform, *editor);
        auto forward = platform->eventSink;
        platform->eventSink = [this, forward](const EditorEvent& e) {
            events.push_back(e);
            forward(e);
        };
        editor->startUp(arguments, QDir::tempPath().toStdString());
        // The main window comes up once the event loop runs.
        for (int i = 0; i < 1000 && platform->mainWindow() && !platform->mainWindow()->isVisible(); ++i)
            QTest::qWait(5);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(platform->mainWindow()));
        // The pointer starts on an empty part of the client area, off every canvas.
        move(platform->mainWindow()->clientArea(), {600, 400});
        events.clear();
    }

    void TearDown() override
    {
        editor.reset();
        platform.reset();
    }

    template <class T = QWidget>
    T* widget(const char* name) const
    {
        T* w = nullptr;
        if (platform->mainWindow())
            w = platform->mainWindow()->findChild<T*>(QString::fromLatin1(name));
        if (!w && platform->mapWindow())
            w = platform->mapWindow()->findChild<T*>(QString::fromLatin1(name));
        return w;
    }

    // Mouse input through the widget's window, as the window system sends it:
    // Qt's own routing then gives enter/leave and the implicit grab.
    static QPoint inWindow(QWidget* w, QPoint local) { return w->window()->mapFromGlobal(w->mapToGlobal(local)); }
    // A press where the pointer is not yet would first bring a movement there.
    static void press(QWidget* w, Qt::MouseButton b, QPoint local)
    {
        QTest::mousePress(w->window()->windowHandle(), b, {}, inWindow(w, local));
    }
    static void release(QWidget* w, Qt::MouseButton b, QPoint local)
    {
        QTest::mouseRelease(w->window()->windowHandle(), b, {}, inWindow(w, local));
    }
    static void move(QWidget* w, QPoint local) { QTest::mouseMove(w->window()->windowHandle(), inWindow(w, local)); }

    // The recorded control events of one gadget.
    std::vector<EditorEvent> controlEvents(int gadget) const
    {
        std::vector<EditorEvent> out;
        for (const EditorEvent& e : events)
            if (e.kind == EditorEvent::Kind::Control && e.target == gadget)
                out.push_back(e);
        return out;
    }
    static std::vector<int> typesOf(const std::vector<EditorEvent>& list)
    {
        std::vector<int> out;
        for (const EditorEvent& e : list)
            out.push_back(e.type);
        return out;
    }
    std::vector<int> types(int gadget) const { return typesOf(controlEvents(gadget)); }
    // The same without entering and leaving.
    std::vector<EditorEvent> inputEvents(int gadget) const
    {
        std::vector<EditorEvent> out = controlEvents(gadget);
        std::erase_if(out, [](const EditorEvent& e) { return e.type == EvPointerEnter || e.type == EvPointerLeave; });
        return out;
    }
    std::vector<int> inputTypes(int gadget) const { return typesOf(inputEvents(gadget)); }
    std::vector<int> menuCommands() const
    {
        std::vector<int> out;
        for (const EditorEvent& e : events)
            if (e.kind == EditorEvent::Kind::Menu)
                out.push_back(e.target);
        return out;
    }

    std::unique_ptr<QtPlatform> platform;
    std::unique_ptr<Editor> editor;
    std::vector<EditorEvent> events;
    std::vector<Box> boxes;
    bool recordBoxes = true;  // false: the real modal boxes
};

}  // namespace tilvero::testing
