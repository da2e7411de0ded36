// Both windows carry the application icon that is installed for the desktop,
// at the sizes of title bars and task bars.
#include <QIcon>
#include <QImage>
#include <QTest>
#include <algorithm>

#include "tests/widget/widget_fixture.h"

namespace tilvero::testing {
namespace {

QList<int> iconSizes(const QWidget* window)
{
    QList<int> sizes;
    for (const QSize& s : window->windowIcon().availableSizes())
        sizes.push_back(s.width());
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

TEST_F(WidgetTest, BothWindowsShowTheInstalledApplicationIconUpTo64Pixels)
{
    start();
    // Once the first frame has been drawn: every size up to 64 pixels (the
    // larger ones come from the installed icon theme).
    const QList<int> all{16, 24, 32, 48, 64};
    for (int i = 0; i < 500 && iconSizes(platform->mapWindow()) != all; ++i)
        QTest::qWait(10);
    for (QWidget* window : {static_cast<QWidget*>(platform->mainWindow()), static_cast<QWidget*>(platform->mapWindow())}) {
        const QIcon icon = window->windowIcon();
        EXPECT_EQ(iconSizes(window), all) << window->windowTitle().toStdString();
        // A pixmap keeps premultiplied alpha, so both sides are compared that way.
        for (int size : {16, 64}) {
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
