// Another program on the clipboard, for the end-to-end tests on Wayland: a
// small frameless window that, once it has the keyboard focus, offers
// text/plain ("owner text") at once and COUNT further formats
// application/x-slow-N of SIZE bytes each, every one answered only after
// DELAY milliseconds. Prints "offered" when the clipboard is set.
//
//   clipboard_owner COUNT SIZE DELAY
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

class SlowData : public QMimeData {
public:
    SlowData(int count, qsizetype size, int delay) : count_(count), size_(size), delay_(delay) {}
    QStringList formats() const override
    {
        QStringList out{QStringLiteral("text/plain")};
        for (int i = 1; i <= count_; ++i)
            out << QStringLiteral("application/x-slow-%1").arg(i);
        return out;
    }
    bool hasFormat(const QString& mime) const override { return formats().contains(mime); }

protected:
    QVariant retrieveData(const QString& mime, QMetaType) const override
    {
        if (mime.startsWith(u"text/plain"))  // text() asks for "text/plain;charset=utf-8" first
            return QByteArray("owner text");
        QThread::msleep(static_cast<unsigned long>(delay_));
        return QByteArray(size_, 'x');
    }

private:
    int count_;
    qsizetype size_;
    int delay_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    // A reader that gave up has closed its pipe: the late write must not end the owner.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    const int count = std::atoi(argv[1]);
    const qsizetype size = std::atoll(argv[2]);
    const int delay = std::atoi(argv[3]);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(40, 40);
    window.show();
    // A Wayland client may set the selection only with the keyboard focus.
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&] {
        if (!window.isActiveWindow())
            return;
        poll->stop();
        QGuiApplication::clipboard()->setMimeData(new SlowData(count, size, delay));
        std::puts("offered");
        std::fflush(stdout);
    });
    poll->start(50);
    return QApplication::exec();
}
