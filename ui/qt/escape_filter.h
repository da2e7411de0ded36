// Whether the Escape key is physically held down: Qt has no asynchronous key
// state, so an application-wide filter follows Escape's presses and real
// releases. A press delivered to one of the editor's windows while no modal
// dialog, menu or popup is active also wakes the editor, whose Escape test
// then ends the program; inside those, Escape keeps its usual meaning.
#pragma once

#include <QObject>
#include <functional>

namespace tilvero {

class EscapeFilter : public QObject {
    Q_OBJECT
public:
    // belongs: does the widget or window lie in one of the editor's windows?
    EscapeFilter(std::function<bool(QObject*)> belongs, std::function<void()> wake);
    ~EscapeFilter() override;

    bool held() const { return held_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(QObject*)> belongs_;
    std::function<void()> wake_;
    bool held_ = false;
};

}  // namespace tilvero
