// Memory of the real editor (the Qt widgets on the offscreen platform) at
// start-up and after 100,000 one-pixel strokes on the pixel editor, each
// one undo step. Prints: peak resident bytes at start-up, peak resident
// bytes at the end, the history's bytes, the steps it holds.
#include <QApplication>

#include <cstdio>
#include <fstream>
#include <string>

#include "ui/editor.h"
#include "ui/qt/qt_platform.h"

namespace {

long long peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace tilvero;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QtPlatform platform;
    Editor editor(platform);
    connectPlatformToEditor(platform, editor);
    editor.startUp({}, "/tmp");
    QApplication::processEvents();
    const long long atStartUp = peakResidentBytes();

    // Stroke k sets (or, every other round of 64, clears) one pixel of glyph 0.
    constexpr int kStrokes = 100000;
    for (int k = 0; k < kStrokes; ++k) {
        const int pixel = k % 64, x = 16 * (pixel % 8) + 8, y = 16 * (pixel / 8) + 8;
        const bool paint = (k / 64) % 2 == 0;
        editor.handleEvent(EditorEvent::control(EditorCanvasGadget, paint ? EvLeftDown : EvRightDown, x, y,
                                                paint ? LeftButtonBit : RightButtonBit));
        editor.handleEvent(EditorEvent::control(EditorCanvasGadget, paint ? EvLeftUp : EvRightUp, x, y, 0));
        if (k % 1000 == 999)
            QApplication::processEvents();
    }
    QApplication::processEvents();
    std::printf("%lld %lld %zu %zu\n", atStartUp, peakResidentBytes(), editor.history().memoryBytes(),
                editor.history().undoSteps());
    return editor.history().undoSteps() == std::size_t(kStrokes) ? 0 : 1;
}
