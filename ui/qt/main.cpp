// The tilvero editor: a Qt application around the Editor.
#include <QApplication>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ui/editor.h"
#include "ui/qt/qt_platform.h"

int main(int argc, char** argv)
{
    // The raw arguments, before QApplication takes out the ones it knows.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // only the editor ends the run
    QGuiApplication::setDesktopFileName(QStringLiteral(TILVERO_APP_ID));  // Wayland's app id

    std::error_code error;
    const std::string currentDirectory = std::filesystem::current_path(error).string();

    tilvero::QtPlatform platform;
    tilvero::Editor editor(platform);
    tilvero::connectPlatformToEditor(platform, editor);
    editor.startUp(arguments, currentDirectory);
    if (editor.running())
        QApplication::exec();
    return 0;
}
