// SIGTERM, SIGINT and SIGHUP end the editor as "Quit" does: the handler only
// writes to a pipe, and the event loop, woken by it, hands the editor its
// Quit command, so the process tears down normally and exits with code 0.
// The handlers, once installed, stay for the rest of the process: a signal
// during the teardown only cuts short what waits on pendingFd().
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace tilvero {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals() override;

    // Readable from a signal's arrival until the event loop has handled it,
    // so that a wait outside the loop can end at once; -1 before the first
    // TerminationSignals.
    static int pendingFd();

private:
    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Qt's Wayland plugin ends the process with _exit(1) when the connection to
// the compositor breaks (the compositor gone, or a protocol error), right
// after saying so in a warning; no exit handler runs. From that warning on
// the editor ends as the lost X connection does: its dialogs' folder
// removed, exit code 0. Installed before the application object.
void endCleanlyOnLostCompositor();

}  // namespace tilvero
