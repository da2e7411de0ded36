// A real QtPlatform with a real Editor on it, its events recorded on their
// way to the editor, and helpers that feed real Qt input to the widgets.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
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

// Runs act on the modal dialog as soon as it is up; the dialog's exec() is
// what the caller then runs.
template <class Dialog>
void whenModal(std::function<void(Dialog*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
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
