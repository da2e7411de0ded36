// The floor for start-up: a bare Qt Widgets window of the editor's size and
// title, with two menus of ten items and a status bar, started and measured
// exactly like the editor.
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("tilvero v2 0.9g");
    for (const char* title : {"File", "Char"}) {
        QMenu* menu = window.menuBar()->addMenu(title);
        for (int i = 1; i <= 10; ++i)
            menu->addAction(QString("Item %1").arg(i));
    }
    window.statusBar()->showMessage("bare");
    window.resize(640, 480);
    window.show();
    return QApplication::exec();
}
