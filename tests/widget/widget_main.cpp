// The widget suite's own main: the widgets need a QApplication. The user's
// config directory is pointed at an empty temporary one first, so the suite
// can check that no dialog leaves a settings file behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "tests/widget/widget_fixture.h"

namespace tilvero::testing {

QString& configDirectoryForTests()
{
    static QString path;
    return path;
}

}  // namespace tilvero::testing

namespace {

// The offscreen platform's notes about what it cannot do are noise here.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")) ||
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")) ||
        message.startsWith(QLatin1String("Mouse event at")))
        return;
    fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietMessages);
    // Headless unless told otherwise (ctest also lists the tests this way).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    tilvero::testing::configDirectoryForTests() = config.path();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
