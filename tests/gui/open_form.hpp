#pragma once

#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "gui/main_window.hpp"
#include "gui/spin_edit.hpp"

namespace mm1sim {

// Form1 on screen, active, with regional settings that a test may change.
class TOpenForm {
public:
    explicit TOpenForm(const QLocale& locale = QLocale::c()) : Locale(locale), Form([this] { return Locale; })
    {
        Form.show();
        Form.activateWindow();
    }

    // Waits until the window has the keyboard; false if it never gets it.
    bool Activated() { return QTest::qWaitForWindowActive(&Form); }

    QToolButton* UpButton() { return Form.SpinEdit1->findChild<QToolButton*>("UpButton"); }
    QToolButton* DownButton() { return Form.SpinEdit1->findChild<QToolButton*>("DownButton"); }

    // Replaces the field's text by typing: Backspace on the whole text, then
    // `text` key by key.
    void Retype(const QString& text)
    {
        Form.SpinEdit1->selectAll();
        QTest::keyClick(Form.SpinEdit1, Qt::Key_Backspace);
        QTest::keyClicks(Form.SpinEdit1, text);
    }

    QLocale Locale;
    TForm1 Form;
};

} // namespace mm1sim
