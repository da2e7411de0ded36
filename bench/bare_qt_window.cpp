// The floor for start-up: a bare Qt Widgets window with a menu bar and the
// editor's title, started and measured exactly like the editor.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("tilvero v2 0.9g");
    window.menuBar()->addMenu("File");
    window.setCentralWidget(new QLabel("bare"));
    window.resize(640, 480);
    window.show();
    return QApplication::exec();
}
