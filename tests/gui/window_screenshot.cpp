// Opens the program's window, clicks Start with the mouse and saves what the
// screen shows of the window, frame included where there is one, as a PNG.
#include <cstdio>

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "gui/main_window.hpp"

using namespace mm1sim;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_screenshot OUTPUT.png\n");
        return 2;
    }
    TForm1 Form1;
    Form1.show();
    Form1.activateWindow();
    if (!QTest::qWaitForWindowActive(&Form1)) {
        std::fprintf(stderr, "window_screenshot: the window never became active\n");
        return 1;
    }
    QTest::mouseClick(Form1.Button1, Qt::LeftButton);
    // Let the labels repaint and a window manager settle its frame.
    QTest::qWait(500);
    const QRect frame = Form1.frameGeometry();
    const QPixmap shot = Form1.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "window_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
