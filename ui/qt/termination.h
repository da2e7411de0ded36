// SIGTERM, SIGINT and SIGHUP end the editor as "Quit" does: the handler only
// writes to a pipe, and the event loop, woken by it, hands the editor its
// Quit command, so the process tears down normally and exits with code 0.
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

}  // namespace tilvero
