// The tilvero editor: a Qt application around the Editor.
#include <QApplication>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "ui/commands.h"
#include "ui/editor.h"
#include "ui/qt/dialogs.h"
#include "ui/qt/display_probe.h"
#include "ui/qt/font_warmup.h"
#include "ui/qt/qt_platform.h"
#include "ui/qt/termination.h"
#include "ui/qt/windows.h"

namespace {

bool mainReturned = false;

// Qt's X11 plugin ends the process with exit(1) when the connection to the
// X server breaks. The editor's exit code is always 0: registered first, this
// runs after every other exit handler (the dialog folder's removal among them).
void exitWithZero()
{
    if (!mainReturned) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::atexit(exitWithZero);
    // No window can be opened: end at once, without a message (the
    // application would abort with a page of its own).
    tilvero::DisplayProbe display;
    if (!display.available()) {
        mainReturned = true;
        return 0;
    }
    // Two heaps: the main thread's and one for the font reading below; the
    // toolkit's helper threads take turns on the two. With one heap the main
    // thread waited on the font reading's allocations (1.5 ms of start-up);
    // with one for every thread, each added to the editor's footprint.
    mallopt(M_ARENA_MAX, 2);
    tilvero::FontConfigWarmUp fonts;
    tilvero::endCleanlyOnLostCompositor();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

    // The toolkit gets the program name alone: the one argument is the
    // editor's, even when it reads like one of Qt's options ("-reverse").
    // Qt's environment variables still apply.
    char programName[] = "tilvero";
    char* toolkitArgv[] = {argc > 0 ? argv[0] : programName, nullptr};
    int toolkitArgc = 1;
    QApplication app(toolkitArgc, toolkitArgv);
    display.release();  // Qt holds its own connection now
    fonts.join();
    // The reading's heap is left with the pages of what fontconfig freed:
    // given back now, before the windows are built, they add nothing to the
    // editor's footprint.
    malloc_trim(0);
    // Every pointer position reaches the canvases: Qt's X11 plugin would
    // otherwise merge the movements queued behind one another, and a fast
    // stroke would paint a few of the cells it crossed. Set once the
    // application exists: its constructor turns the merging on again.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, false);
    QApplication::setQuitOnLastWindowClosed(false);  // only the editor ends the run
    QGuiApplication::setDesktopFileName(QStringLiteral(TILVERO_APP_ID));  // Wayland's app id

    // getcwd, not std::filesystem: that would map the standard library's
    // file system code at every start for one call.
    std::string currentDirectory;
    if (char* cwd = ::getcwd(nullptr, 0)) {
        currentDirectory = cwd;
        std::free(cwd);
    }

    {
        tilvero::QtPlatform platform;
        tilvero::Editor editor(platform);
        tilvero::connectPlatformToEditor(platform, editor);
        const tilvero::TerminationSignals termination([&platform] {
            if (platform.eventSink)
                platform.eventSink(tilvero::EditorEvent::menu(tilvero::CmdQuit));
        });
        editor.startUp(arguments, currentDirectory);
        // Housekeeping that nothing on the screen waits for.
        if (tilvero::MainWindow* window = platform.mainWindow())
            window->afterFirstFrame(tilvero::removeStaleDialogFolders);
        if (editor.running())
            QApplication::exec();
    }
    mainReturned = true;
    // Qt's Wayland plugin can hang for good as it is torn down: its event
    // thread, told to stop, may end without cancelling the read the main
    // thread had just prepared for it, and the frame queue's thread then
    // waits in wl_display_read_events for a reader that never comes while
    // the teardown waits for that thread. The editor's windows are closed
    // and its objects gone by now: the run ends without that teardown (the
    // exit handlers still run).
    if (tilvero::onWayland())
        std::exit(0);
    return 0;
}
