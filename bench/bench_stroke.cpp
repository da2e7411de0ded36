// A paint stroke through the real widgets: pointer movements with the left
// button held on the pixel editor, the map shown at 80 x 50, Qt's paint
// events processed after each movement, as a fast mouse would drive it.
// Typing on that map the same way: key presses on the map window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <map>

#include "ui/commands.h"
#include "ui/editor.h"
#include "ui/qt/qt_platform.h"

namespace {

using namespace tilvero;

struct Session {
    QtPlatform platform;
    Editor editor{platform};
    QWidget* canvas = nullptr;
    QWidget* mapWindow = nullptr;

    explicit Session(int viewCommand)
    {
        connectPlatformToEditor(platform, editor);
        editor.startUp({}, "/tmp");
        editor.handleEvent(EditorEvent::menu(CmdCharsetIbmCga));
        editor.handleEvent(EditorEvent::menu(CmdMapSize80x50));
        editor.handleEvent(EditorEvent::menu(viewCommand));
        editor.handleEvent(EditorEvent::menu(CmdPen3));
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == "EditorCanvas")
                canvas = w;
            else if (w->objectName() == "MapWindow")
                mapWindow = w;
        QApplication::processEvents();
    }

    void send(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, pos, canvas->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    }
};

// In hi-res, or in C64 multicolour painting pen 3.
void strokeOnEditorCanvas(benchmark::State& bench, int viewCommand)
{
    // Left alive to the end: their widgets must not outlive the application.
    static std::map<int, Session*> sessions;
    if (!sessions.count(viewCommand))
        sessions[viewCommand] = new Session(viewCommand);
    Session& session = *sessions[viewCommand];
    constexpr int kMoves = 2000;
    for (auto _ : bench) {
        session.send(QEvent::MouseButtonPress, {4, 4}, Qt::LeftButton, Qt::LeftButton);
        for (int i = 0; i < kMoves; ++i) {
            // A zigzag over the whole canvas, so painting and erasing never settle.
            const double x = (i * 7) % 128, y = (i * 13) % 128;
            session.send(QEvent::MouseMove, {x, y}, Qt::NoButton, Qt::LeftButton);
            QApplication::processEvents();
        }
        session.send(QEvent::MouseButtonRelease, {4, 4}, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }
    bench.counters["moves_per_second"] =
        benchmark::Counter(double(kMoves) * bench.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(strokeOnEditorCanvas, hires, CmdViewHiRes)
    ->Name("stroke/2000_moves")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(strokeOnEditorCanvas, c64mc, CmdViewC64Multicolour)
    ->Name("stroke/2000_moves_c64mc")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void typingOnTheMap(benchmark::State& bench)
{
    static Session& session = *new Session(CmdViewHiRes);
    constexpr int kKeys = 2000;
    static constexpr char kText[] = "The quick brown fox jumps over the lazy dog, 0123456789! ";
    session.editor.handleEvent(EditorEvent::control(MapCanvasGadget, EvLeftDown, 8, 8, LeftButtonBit));
    session.editor.handleEvent(EditorEvent::control(MapCanvasGadget, EvLeftUp, 8, 8));
    for (auto _ : bench) {
        for (int i = 0; i < kKeys; ++i) {
            const char c = kText[i % (sizeof kText - 1)];
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c | 0x20) - 'a', Qt::NoModifier, QString(QChar(c)));
            QApplication::sendEvent(session.mapWindow, &press);
            QApplication::processEvents();
        }
    }
    bench.counters["keys_per_second"] = benchmark::Counter(double(kKeys) * bench.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(typingOnTheMap)->Name("typing/2000_keys")->Unit(benchmark::kMillisecond)->UseRealTime();

// 2,000 movements in one second: what a 1,000 Hz mouse needs with room to spare.
void strokeBudget(benchmark::State& bench)
{
    for (auto _ : bench)
        bench.SetIterationTime(1.0);
}
BENCHMARK(strokeBudget)->Name("stroke/budget_one_second")->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
