/*
 * Drives the spin field of a real, shown form with simulated mouse, key and input-method events,
 * then checks its text, selection, focus and refusal signal. Tests come in pairs: a slot ending in
 * _data fills a table, and QtTest runs the slot named without that ending once per row, with
 * QFETCH reading the columns by name. Each test opens its own form, so no text or focus carries
 * over between rows. It waits for activation before sending input, because focus changes depend on
 * an active window. The expected values rest on a field that starts at 50 and is bounded by 50 and
 * 100.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "open_form.hpp"

using namespace mm1sim;

namespace {

// One value for each way to make a single step, so that one test body can send rows through the
// buttons and the arrow keys alike.
enum class TStep { UpButton, DownButton, UpKey, DownKey };

// Where the focus goes for a while before it comes back to the field.
enum class TRoundTrip { AnotherWindow, PopupMenu };

} // namespace

// Table cells are stored through Qt's meta-type system. The macro specializes a Qt template, so it
// has to stand outside any namespace and after the enum's definition.
Q_DECLARE_METATYPE(TStep)
Q_DECLARE_METATYPE(TRoundTrip)

class TSpinEditTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest finds the table by the slot's name plus _data, so the two names must be changed
    // together, or QFETCH has no row to read.
    void StepsFromTheValueAsReadWithinTheBounds_data();
    void StepsFromTheValueAsReadWithinTheBounds();
    void HoldingASpinButtonRepeatsUntilReleased();
    void SpinButtonsRepeatAfter400MsThenEvery100Ms();
    void PressingASpinButtonFocusesTheField();
    void LeavingTheFieldPullsAnOutOfRangeValueIn_data();
    void LeavingTheFieldPullsAnOutOfRangeValueIn();
    void ARoundTripThroughAnotherWindowOrAPopupIsNoExit_data();
    void ARoundTripThroughAnotherWindowOrAPopupIsNoExit();
    void TypedCharactersAreFiltered_data();
    void TypedCharactersAreFiltered();
    void CommittedInputMethodTextIsFilteredAsTyped_data();
    void CommittedInputMethodTextIsFilteredAsTyped();
    void FocusSelectsTheTextUnlessByMouse_data();
    void FocusSelectsTheTextUnlessByMouse();
};

// The rows follow one rule: read the text as an integer, step by one, then pull the result into 50
// to 100. Text that does not read as an integer counts as 50.
void TSpinEditTest::StepsFromTheValueAsReadWithinTheBounds_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<TStep>("step");
    QTest::addColumn<QString>("after");

    QTest::newRow("up button inside the range") << "75" << TStep::UpButton << "76";
    QTest::newRow("down key inside the range") << "75" << TStep::DownKey << "74";
    QTest::newRow("up key at the maximum") << "100" << TStep::UpKey << "100";
    QTest::newRow("down button at the minimum") << "50" << TStep::DownButton << "50";
    QTest::newRow("up button above the range") << "500" << TStep::UpButton << "100";
    // This row fixes the order of the work. Stepping first gives 499, which is cut to 100;
    // clamping first would give 100 and then 99. The "up key below the range" row does the same at
    // the other end: 7 becomes 8, then 50, and not 51.
    QTest::newRow("down key above the range") << "500" << TStep::DownKey << "100";
    QTest::newRow("down button below the range") << "7" << TStep::DownButton << "50";
    QTest::newRow("up key below the range") << "7" << TStep::UpKey << "50";
    // "60,5" is not read as 60: it falls back to 50, so one step up gives 51.
    QTest::newRow("up button from a fraction") << "60,5" << TStep::UpButton << "51";
    QTest::newRow("up key from empty text") << "" << TStep::UpKey << "51";
    // $40 is hexadecimal for 4 * 16 = 64. The step makes 65, which is written back in decimal.
    QTest::newRow("up key from hexadecimal") << "$40" << TStep::UpKey << "65";
    // One more than this value does not fit a 32-bit int, so the step must reach the upper bound
    // without wrapping round to a negative number, which would end at 50. The next row is its
    // mirror image.
    QTest::newRow("up button from the largest integer") << "2147483647" << TStep::UpButton << "100";
    QTest::newRow("down key from the smallest integer") << "-2147483648" << TStep::DownKey << "50";
}

void TSpinEditTest::StepsFromTheValueAsReadWithinTheBounds()
{
    QFETCH(QString, before);
    QFETCH(TStep, step);
    QFETCH(QString, after);

    TOpenForm open;
    QVERIFY(open.Activated());
    // setText sends no key events, so a row can start from text such as "$40", whose mark the
    // field refuses when it is typed.
    open.Form.SpinEdit1->setText(before);
    switch (step) {
    case TStep::UpButton:
        QTest::mouseClick(open.UpButton(), Qt::LeftButton);
        break;
    case TStep::DownButton:
        QTest::mouseClick(open.DownButton(), Qt::LeftButton);
        break;
    case TStep::UpKey:
        QTest::keyClick(open.Form.SpinEdit1, Qt::Key_Up);
        break;
    case TStep::DownKey:
        QTest::keyClick(open.Form.SpinEdit1, Qt::Key_Down);
        break;
    }
    QCOMPARE(open.Form.SpinEdit1->text(), after);
}

void TSpinEditTest::HoldingASpinButtonRepeatsUntilReleased()
{
    TOpenForm open;
    QVERIFY(open.Activated());
    open.Form.SpinEdit1->setText("90");

    // The press alone must step, from 90 to 89, before any release. Starting at 90 leaves plenty
    // of room above the minimum for the repeats.
    QTest::mousePress(open.DownButton(), Qt::LeftButton);
    QCOMPARE(open.Form.SpinEdit1->text(), "89");
    // QTRY_VERIFY runs the event loop while it waits, which lets the repeat timer fire. Reaching
    // 86 takes three repeats after the press. The test is <= because a slow poll may first look
    // after further steps.
    QTRY_VERIFY(open.Form.SpinEdit1->Value() <= 86);
    QTest::mouseRelease(open.DownButton(), Qt::LeftButton);
    const QString released = open.Form.SpinEdit1->text();
    // 500 ms outlasts both the 400 ms delay and the 100 ms interval, so a repeat that survived the
    // release would show as a changed text.
    QTest::qWait(500);
    QCOMPARE(open.Form.SpinEdit1->text(), released);
}

void TSpinEditTest::SpinButtonsRepeatAfter400MsThenEvery100Ms()
{
    TOpenForm open;
    QVERIFY(open.Activated());
    // The exact timing is checked on the properties, since the measured hold below can confirm it
    // only within limits.
    for (const QToolButton* button : {open.UpButton(), open.DownButton()}) {
        QVERIFY(button->autoRepeat());
        QCOMPARE(button->autoRepeatDelay(), 400);
        QCOMPARE(button->autoRepeatInterval(), 100);
    }

    // A hold of at least 1.2 s steps once on the press and at 400, 500, ...
    // ms after it. Timers may fire a little early and, on a busy machine,
    // late by any amount: so the count is bounded above by the time held,
    // with some slack, and below only by the press and one repeat, since a
    // starved event loop runs a late timer once, not once per missed period.
    QElapsedTimer held;
    // The clock starts before the press and is read after the release, so heldMs cannot be shorter
    // than the hold and the upper limit is not set too low.
    held.start();
    QTest::mousePress(open.UpButton(), Qt::LeftButton);
    QTest::qWait(1200);
    QTest::mouseRelease(open.UpButton(), Qt::LeftButton);
    const qint64 heldMs = held.elapsed();
    // The field opens at 50, so the value less 50 is the number of steps, as long as the count
    // stays short of the maximum, 50 steps away.
    const int steps = open.Form.SpinEdit1->Value() - 50;
    // Allows the press, a first repeat from 350 ms and another every 90 ms. For 1200 ms that is 2
    // + 850 / 90 = 11 in integer division, against 10 steps at the nominal 400 and 100 ms.
    const qint64 most = 2 + (heldMs - 350) / 90;
    QVERIFY2(steps >= 2 && steps <= most,
             qPrintable(QStringLiteral("%1 steps in %2 ms").arg(steps).arg(heldMs)));
}

void TSpinEditTest::PressingASpinButtonFocusesTheField()
{
    TOpenForm open;
    QVERIFY(open.Activated());
    // The focus is moved to the button first; otherwise the field would have it already and the
    // check after the click would prove nothing.
    QTest::keyClick(open.Form.SpinEdit1, Qt::Key_Tab);
    QVERIFY(open.Form.Button1->hasFocus());

    QTest::mouseClick(open.UpButton(), Qt::LeftButton);
    QVERIFY(open.Form.SpinEdit1->hasFocus());
    QCOMPARE(open.Form.SpinEdit1->text(), "51");
}

void TSpinEditTest::LeavingTheFieldPullsAnOutOfRangeValueIn_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");

    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QTest::newRow("above the range") << QLocale::c() << "500" << "100";
    QTest::newRow("below the range") << QLocale::c() << "7" << "50";
    QTest::newRow("negative") << QLocale::c() << "-5" << "50";
    QTest::newRow("inside the range") << QLocale::c() << "75" << "75";
    // The value 75 is in range, so the text keeps its sign and leading zero: leaving the field
    // rewrites the text only when the value has to change.
    QTest::newRow("signed inside the range") << QLocale::c() << "+075" << "+075";
    QTest::newRow("empty stays empty") << QLocale::c() << "" << "";
    // This row needs the Russian locale because the text is typed, and the C locale refuses the
    // comma.
    QTest::newRow("fraction stays as typed") << russian << "60,5" << "60,5";
}

void TSpinEditTest::LeavingTheFieldPullsAnOutOfRangeValueIn()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(QString, after);

    TOpenForm open(locale);
    QVERIFY(open.Activated());
    open.Retype(typed);
    // Checked before the Tab to show that an out-of-range number may stand while it is being
    // typed, and that the change comes from leaving.
    QCOMPARE(open.Form.SpinEdit1->text(), typed);
    QTest::keyClick(open.Form.SpinEdit1, Qt::Key_Tab);
    QVERIFY(open.Form.Button1->hasFocus());
    QCOMPARE(open.Form.SpinEdit1->text(), after);
}

void TSpinEditTest::ARoundTripThroughAnotherWindowOrAPopupIsNoExit_data()
{
    QTest::addColumn<TRoundTrip>("trip");

    QTest::newRow("another window") << TRoundTrip::AnotherWindow;
    QTest::newRow("popup menu") << TRoundTrip::PopupMenu;
}

void TSpinEditTest::ARoundTripThroughAnotherWindowOrAPopupIsNoExit()
{
    QFETCH(TRoundTrip, trip);

    TOpenForm open;
    QVERIFY(open.Activated());
    // 500 is out of range on purpose: if the trip counted as leaving the field, the text would
    // turn into 100.
    open.Retype("500");

    // Away, the field is neither clamped nor, back again, entered anew: the
    // text stays as typed, with the cursor after it and nothing selected.
    if (trip == TRoundTrip::AnotherWindow) {
        QWidget other;
        other.setGeometry(800, 700, 200, 100);
        other.show();
        other.activateWindow();
        // Waiting until the other window is active makes sure that the form has lost the
        // activation before the text is checked.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(open.Form.SpinEdit1->text(), "500");
        other.close();
        // Closing the other window need not hand the activation back to the form, so it is
        // requested and waited for.
        open.Form.activateWindow();
        QVERIFY(open.Activated());
    } else {
        QMenu menu;
        menu.addAction(QStringLiteral("Copy"));
        menu.popup(open.Form.mapToGlobal(QPoint(200, 60)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QCOMPARE(open.Form.SpinEdit1->text(), "500");
        menu.close();
    }
    QVERIFY(open.Form.SpinEdit1->hasFocus());
    QCOMPARE(open.Form.SpinEdit1->text(), "500");
    QCOMPARE(open.Form.SpinEdit1->selectedText(), "");
    // Position 3 is just behind "500". Entering the field by Tab would have selected the text
    // instead.
    QCOMPARE(open.Form.SpinEdit1->cursorPosition(), 3);

    // Leaving for another control of the window still clamps.
    QTest::keyClick(open.Form.SpinEdit1, Qt::Key_Tab);
    QCOMPARE(open.Form.SpinEdit1->text(), "100");
}

// A row gives key code and text separately, as a key event carries both. "refused" has its own
// column because an unchanged "6" is ambiguous: a refused letter leaves it, and so does Ctrl+A.
void TSpinEditTest::TypedCharactersAreFiltered_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("refused");

    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QLocale c = QLocale::c();
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // The field holds "6" with the cursor after it when the key is typed.
    QTest::newRow("digit") << c << int(Qt::Key_7) << "7" << none << "67" << false;
    // Characters are judged one by one and not as part of a number, so "6+" may stand although it
    // is no integer.
    QTest::newRow("plus") << c << int(Qt::Key_Plus) << "+" << none << "6+" << false;
    QTest::newRow("minus") << c << int(Qt::Key_Minus) << "-" << none << "6-" << false;
    QTest::newRow("comma under a comma locale") << russian << int(Qt::Key_Comma) << "," << none << "6," << false;
    QTest::newRow("point under a comma locale") << russian << int(Qt::Key_Period) << "." << none << "6" << true;
    QTest::newRow("point under a point locale") << c << int(Qt::Key_Period) << "." << none << "6." << false;
    QTest::newRow("comma under a point locale") << c << int(Qt::Key_Comma) << "," << none << "6" << true;
    QTest::newRow("letter") << c << int(Qt::Key_A) << "a" << none << "6" << true;
    QTest::newRow("hexadecimal mark") << c << int(Qt::Key_Dollar) << "$" << none << "6" << true;
    QTest::newRow("blank") << c << int(Qt::Key_Space) << " " << none << "6" << true;
    QTest::newRow("Cyrillic letter") << c << int(Qt::Key_unknown) << "ж" << none << "6" << true;
    QTest::newRow("Enter") << c << int(Qt::Key_Return) << "\r" << none << "6" << true;
    QTest::newRow("keypad Enter") << c << int(Qt::Key_Enter) << "\r" << none << "6" << true;
    // Backspace also carries a control character as its text, yet it must edit the field and not
    // be refused.
    QTest::newRow("Backspace") << c << int(Qt::Key_Backspace) << "\b" << none << "" << false;
    QTest::newRow("Ctrl+M, a carriage return") << c << int(Qt::Key_M) << "\r" << ctrl << "6" << true;
    QTest::newRow("Ctrl+J, a line feed") << c << int(Qt::Key_J) << "\n" << ctrl << "6" << true;
    // Ctrl+A carries a control character like the two rows above, but it must pass without a
    // signal, while carriage return and line feed are refused even with Ctrl held.
    QTest::newRow("Ctrl+A, a command") << c << int(Qt::Key_A) << "\x01" << ctrl << "6" << false;
}

void TSpinEditTest::TypedCharactersAreFiltered()
{
    QFETCH(QLocale, locale);
    QFETCH(int, key);
    QFETCH(QString, typed);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, after);
    QFETCH(bool, refused);

    TOpenForm open(locale);
    QVERIFY(open.Activated());
    open.Retype("6");
    // The spy is attached after Retype, so it counts only refusals caused by the key under test.
    QSignalSpy beeps(open.Form.SpinEdit1, &TSpinEdit::CharacterRefused);
    QTest::sendKeyEvent(QTest::Click, open.Form.SpinEdit1, Qt::Key(key), typed, modifiers);
    QCOMPARE(open.Form.SpinEdit1->text(), after);
    QCOMPARE(beeps.size(), refused ? 1 : 0);
}

void TSpinEditTest::CommittedInputMethodTextIsFilteredAsTyped_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("beeps");

    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QLocale c = QLocale::c();
    // The field holds "6" with the cursor after it when the text is committed.
    QTest::newRow("digits") << c << "75" << "675" << 0;
    QTest::newRow("sign and separator under a comma locale") << russian << "-," << "6-," << 0;
    // The commit holds three characters, an accented letter, a blank and an x, so three signals
    // are expected and not one for the whole string.
    QTest::newRow("dead-key letter and a blank, a beep each") << c << "é x" << "6" << 3;
    QTest::newRow("digit kept, letter refused") << c << "5é" << "65" << 1;
    QTest::newRow("point under a comma locale") << russian << "." << "6" << 1;
    QTest::newRow("line feed") << c << "\n" << "6" << 1;
}

void TSpinEditTest::CommittedInputMethodTextIsFilteredAsTyped()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, commit);
    QFETCH(QString, after);
    QFETCH(int, beeps);

    TOpenForm open(locale);
    QVERIFY(open.Activated());
    open.Retype("6");
    QSignalSpy refused(open.Form.SpinEdit1, &TSpinEdit::CharacterRefused);
    QInputMethodEvent event;
    event.setCommitString(commit);
    // An input method delivers text without key presses, so the event goes straight to the field.
    // sendEvent returns after it has been handled, and the results can be checked at once.
    QApplication::sendEvent(open.Form.SpinEdit1, &event);
    QCOMPARE(open.Form.SpinEdit1->text(), after);
    QCOMPARE(refused.size(), beeps);
}

void TSpinEditTest::FocusSelectsTheTextUnlessByMouse_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("selected");

    QTest::newRow("Tab") << "Tab" << true;
    QTest::newRow("Shift+Tab") << "Shift+Tab" << true;
    QTest::newRow("mouse click") << "mouse" << false;
}

void TSpinEditTest::FocusSelectsTheTextUnlessByMouse()
{
    QFETCH(QString, way);
    QFETCH(bool, selected);

    TOpenForm open;
    QVERIFY(open.Activated());
    // 75 is in range, so leaving by Tab keeps it, and the selection can later be compared with the
    // same text.
    open.Retype("75");
    QTest::keyClick(open.Form.SpinEdit1, Qt::Key_Tab);
    QVERIFY(open.Form.Button1->hasFocus());

    // Both keys are sent to the button, which has the focus, and both lead back to the field. Qt
    // reports Shift+Tab as Key_Backtab. The click lands near the field's left edge.
    if (way == "Tab")
        QTest::keyClick(open.Form.Button1, Qt::Key_Tab);
    else if (way == "Shift+Tab")
        QTest::keyClick(open.Form.Button1, Qt::Key_Backtab, Qt::ShiftModifier);
    else
        QTest::mouseClick(open.Form.SpinEdit1, Qt::LeftButton, Qt::NoModifier, QPoint(5, 11));
    QVERIFY(open.Form.SpinEdit1->hasFocus());
    QCOMPARE(open.Form.SpinEdit1->selectedText(), selected ? "75" : "");
}

// The Q_OBJECT class is defined in a source file and not in a header, so the code moc generates
// for it has to be included here, after the class.
QTEST_MAIN(TSpinEditTest)
#include "spin_edit_test.moc"
