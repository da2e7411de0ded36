// Both windows carry the application icon that is installed for the desktop.
#include <QIcon>
#include <QImage>
#include <algorithm>

#include "tests/widget/widget_fixture.h"

namespace tilvero::testing {
namespace {

TEST_F(WidgetTest, BothWindowsShowTheInstalledApplicationIconAtEverySize)
{
    start();
    for (QWidget* window : {static_cast<QWidget*>(platform->mainWindow()), static_cast<QWidget*>(platform->mapWindow())}) {
        const QIcon icon = window->windowIcon();
        QList<int> sizes;
        for (const QSize& s : icon.availableSizes())
            sizes.push_back(s.width());
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, QList<int>({16, 24, 32, 48, 64, 128, 256})) << window->windowTitle().toStdString();
        // A pixmap keeps premultiplied alpha, so both sides are compared that way.
        for (int size : {16, 256}) {
            const QString file = QStringLiteral(TILVERO_SOURCE_DIR "/data/icons/hicolor/%1x%1/apps/" TILVERO_APP_ID ".png").arg(size);
            const QImage installed = QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ASSERT_FALSE(installed.isNull()) << file.toStdString();
            EXPECT_EQ(icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), installed)
                << size;
        }
    }
}

}  // namespace
}  // namespace tilvero::testing
