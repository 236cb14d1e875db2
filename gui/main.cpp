#include <QApplication>

#include "gui/main_window.hpp"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    mm1sim::TForm1 Form1;
    // X11 and Wayland hand a program no show state; Windows applies the one
    // it was started with to the first window shown.
    Form1.show();
    return application.exec();
}
