#include "ui/qt/termination.h"

#include <QSocketNotifier>
#include <QtGlobal>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <fcntl.h>
#include <unistd.h>

#include "ui/qt/dialogs.h"

namespace tilvero {
namespace {

QtMessageHandler previousHandler = nullptr;

// Qt 6.4 to 6.8 say "The Wayland connection broke. Did the Wayland
// compositor die?" or "The Wayland connection experienced a fatal error:
// ..." before their _exit.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    if (message.startsWith(u"The Wayland connection")) {
        // Qt's event thread and the main thread may both find the broken
        // connection: the first ends the process, the other waits here.
        static std::mutex ending;
        ending.lock();
        removePrivateDialogFolder();
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

int wakePipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal))
{
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(wakePipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[64];
        while (::read(wakePipe[0], buffer, sizeof buffer) > 0) {
        }
        if (onSignal_)
            onSignal_();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

void endCleanlyOnLostCompositor() { previousHandler = qInstallMessageHandler(onQtMessage); }

int TerminationSignals::pendingFd() { return wakePipe[0]; }

// The handlers stay installed: the end of the run goes on after this object
// (a clipboard manager's hand-over waits for a further signal to cut it
// short), and a signal then must still end the editor with exit code 0.
TerminationSignals::~TerminationSignals() = default;

}  // namespace tilvero
