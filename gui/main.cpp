#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include <CLI/App.hpp>
#include <QApplication>

#include "cli/command_line.hpp"
#include "gui/main_window.hpp"

int main(int argc, char* argv[])
{
    // Help and version are read before Qt starts, so that they need no display.
    CLI::App app("Simulate an M/M/1 queue 50 to 100 times in a window and show the mean and variance of five "
                 "measured quantities.",
                 "mm1sim");
    mm1sim::SetUpApp(app);
    app.footer("Exit codes: 0 the window was closed; 2 an argument the window does not take.");
    if (const std::optional<int> code = mm1sim::ParseCommandLine(
            app, std::vector<std::string_view>(argv + 1, argv + argc), [] {}, std::cout, std::cerr))
        return *code;

    // Qt reads only the program's name: the window takes no options of Qt's.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    mm1sim::TForm1 Form1;
    // X11 and Wayland hand a program no show state; Windows applies the one
    // it was started with to the first window shown.
    Form1.show();
    return application.exec();
}
