/*
 * Works the whole window as a user, a screen reader or automation would and checks its layout, the
 * number of runs started, the ten result labels, the locale and the error box. Tests that press
 * Start first install a uniform source of their own through a TScopedUniformSource, which makes
 * the draws repeatable; the source's Reseeds counter then stands for the number of runs. Expected
 * result texts come from calling RunExperiment directly on the same draws and formatting its
 * values. Sources are declared before the scopes that refer to them, so they are destroyed after
 * them.
 */
#include <array>
#include <vector>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "experiment/experiment.hpp"
#include "text/general_format.hpp"
#include "modal_box.hpp"
#include "open_form.hpp"
#include "throwing_source.hpp"
#include "sim/uniform_source.hpp"
#include "support/fixed_source.hpp"

using namespace mm1sim;

namespace {

// Draws that make every run different from the one before, in a way an
// experiment run outside the window can replay.
const std::vector<double> Draws = {0.3, 0.7, 0.5, 0.9, 0.1, 0.6, 0.2};

// The order matters: it has to match the order of TExperimentResult::Values(), because ResultTexts
// and Formatted are compared position by position. The pointers are valid only as long as the form
// lives.
std::array<QLabel*, 10> ResultLabels(const TForm1& form)
{
    return {form.Label4,  form.Label6,  form.Label9,  form.Label10, form.Label11,
            form.Label12, form.Label14, form.Label15, form.Label17, form.Label18};
}

// Takes a snapshot of the texts, so results can be compared before and after another Start. Before
// the first run it holds ten empty strings.
QStringList ResultTexts(const TForm1& form)
{
    QStringList texts;
    for (const QLabel* label : ResultLabels(form))
        texts << label->text();
    return texts;
}

// Builds the texts the labels should show, with the program's own number formatting, so a
// comparison covers which value goes to which label and the separator but not the formatting
// itself.
QStringList Formatted(const TExperimentResult& result, char separator)
{
    QStringList texts;
    for (const double value : result.Values())
        texts << QString::fromStdString(FormatGeneral(value, separator));
    return texts;
}

// How Start is pressed without the field losing the focus first.
enum class TPress { Accessibility, ClickOnInactiveWindow, HandlerByName };

} // namespace

// Needed for the TPress column of a test table; the macro has to stand outside the namespaces.
Q_DECLARE_METATYPE(TPress)

class TWindowTest : public QObject {
    Q_OBJECT

private slots:
    void StartsWithFiftyFocusedAndNoResults();
    void OpensAtTheDesignedPositionAndOuterSize();
    void ControlsStandAsDesigned_data();
    void ControlsStandAsDesigned();
    void StartRunsTheCountReadFromTheField_data();
    void StartRunsTheCountReadFromTheField();
    void StartKeepsTheCountWithinTheBoundsThoughTheFieldKeepsTheFocus_data();
    void StartKeepsTheCountWithinTheBoundsThoughTheFieldKeepsTheFocus();
    void PastedHexadecimalTextCounts();
    void ScreenReadersNameTheFieldByItsCaption();
    void EnterPressesTheFocusedButtonOnly_data();
    void EnterPressesTheFocusedButtonOnly();
    void StartWritesAllTenValuesInTheLocale_data();
    void StartWritesAllTenValuesInTheLocale();
    void LocaleChangeSwitchesTheSeparator();
    void FailureShowsTheErrorBoxAndKeepsTheWindowUsable_data();
    void FailureShowsTheErrorBoxAndKeepsTheWindowUsable();
};

void TWindowTest::StartsWithFiftyFocusedAndNoResults()
{
    TOpenForm open;
    QVERIFY(open.Activated());
    QCOMPARE(open.Form.windowTitle(), "Form1");
    QVERIFY(open.Form.SpinEdit1->hasFocus());
    QCOMPARE(open.Form.SpinEdit1->text(), "50");
    // The starting text is selected, so the first input replaces it. PastedHexadecimalTextCounts
    // relies on this.
    QCOMPARE(open.Form.SpinEdit1->selectedText(), "50");
    for (const QLabel* label : ResultLabels(open.Form)) {
        // The message names the label, since a failure in the loop would not otherwise tell which
        // of the ten it was.
        QVERIFY2(label->text().isEmpty(), qPrintable(label->objectName()));
        QCOMPARE(label->size(), QSize(3, 13));
    }
}

void TWindowTest::OpensAtTheDesignedPositionAndOuterSize()
{
    TOpenForm open;
    QVERIFY(open.Activated());
    // A window manager frames the window only after it is shown, and the
    // window then shrinks its client area to keep the outer size.
    QTRY_COMPARE(open.Form.frameGeometry(), QRect(199, 222, 1043, 387));
}

void TWindowTest::ControlsStandAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("designed");

    // Result labels are empty, 3 pixels wide, until the first Start.
    QTest::newRow("Label1") << "Label1" << "Число запусков" << QRect(88, 24, 82, 13);
    QTest::newRow("Label2") << "Label2" << "Математическое ожидание:" << QRect(168, 56, 142, 13);
    QTest::newRow("Label3") << "Label3" << "Число клиентов" << QRect(16, 80, 82, 13);
    QTest::newRow("Label4") << "Label4" << "" << QRect(168, 80, 3, 13);
    QTest::newRow("Label5") << "Label5" << "Дисперсия:" << QRect(328, 56, 60, 13);
    QTest::newRow("Label6") << "Label6" << "" << QRect(328, 80, 3, 13);
    QTest::newRow("Label7") << "Label7" << "Среднее время ожидания" << QRect(16, 112, 131, 13);
    // "Max" here is in Latin letters, while the caption of Label16 begins with Cyrillic letters
    // that look the same. The comparison is by character, so retyping either one in the other
    // alphabet makes its row fail.
    QTest::newRow("Label8 in Latin") << "Label8" << "Max время ожидания" << QRect(16, 136, 108, 13);
    QTest::newRow("Label9") << "Label9" << "" << QRect(168, 112, 3, 13);
    QTest::newRow("Label10") << "Label10" << "" << QRect(328, 112, 3, 13);
    QTest::newRow("Label11") << "Label11" << "" << QRect(168, 136, 3, 13);
    QTest::newRow("Label12") << "Label12" << "" << QRect(328, 136, 3, 13);
    QTest::newRow("Label13") << "Label13" << "Средняя длина очереди" << QRect(16, 160, 120, 13);
    QTest::newRow("Label14") << "Label14" << "" << QRect(168, 160, 3, 13);
    QTest::newRow("Label15") << "Label15" << "" << QRect(328, 160, 3, 13);
    QTest::newRow("Label16 in Cyrillic") << "Label16" << "Мах длина очереди" << QRect(16, 184, 97, 13);
    QTest::newRow("Label17") << "Label17" << "" << QRect(168, 184, 3, 13);
    QTest::newRow("Label18") << "Label18" << "" << QRect(328, 184, 3, 13);
    QTest::newRow("SpinEdit1") << "SpinEdit1" << "50" << QRect(192, 16, 121, 22);
    QTest::newRow("Button1") << "Button1" << "Старт" << QRect(200, 296, 75, 25);
}

void TWindowTest::ControlsStandAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, designed);

    TOpenForm open;
    QVERIFY(open.Activated());
    // Controls are looked up by object name, so the names are part of what is tested. The null
    // check stops a row before a missing control is used.
    auto* control = open.Form.findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    // The position must match exactly; only the size of a label has some play.
    QCOMPARE(control->pos(), designed.topLeft());
    // Labels fit their text in the fallback font to within a few pixels of
    // the design; the field and the button have their designed size.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), caption);
        const QSize off = label->size() - designed.size();
        // A label designed as 82 x 13 passes with a width of 78 to 86 and a height of 12 to 14.
        QVERIFY2(qAbs(off.width()) <= 4 && qAbs(off.height()) <= 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(label->width()).arg(label->height())));
    } else {
        QCOMPARE(control->size(), designed.size());
        // The spin field and the button are different classes, so the text is read by property
        // name, which lets one line serve both.
        QCOMPARE(control->property("text").toString(), caption);
    }
}

// "runs" is the count the simulation must use and "shown" the text left in the field. They differ
// where the text is no integer: 50 runs are made and the text stays as typed.
void TWindowTest::StartRunsTheCountReadFromTheField_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("shown");

    // The click takes the focus from the field, which pulls 500 down to 100 before the count is
    // used.
    QTest::newRow("500 runs 100") << QLocale::c() << "500" << 100 << "100";
    QTest::newRow("7 runs 50") << QLocale::c() << "7" << 50 << "50";
    QTest::newRow("75 runs 75") << QLocale::c() << "75" << 75 << "75";
    QTest::newRow("empty runs 50 and stays empty") << QLocale::c() << "" << 50 << "";
    // The Russian locale lets the comma be typed. The count is 50 and not 60, as a fraction is not
    // cut to its integer part.
    QTest::newRow("fraction runs 50 and stays")
        << QLocale(QLocale::Russian, QLocale::Russia) << "60,5" << 50 << "60,5";
}

void TWindowTest::StartRunsTheCountReadFromTheField()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(int, runs);
    QFETCH(QString, shown);

    TOpenForm open(locale);
    QVERIFY(open.Activated());
    TFixedSource source(Draws);
    // Has to be in place before Start is clicked, so that the runs draw from the source whose
    // counter is checked.
    TScopedUniformSource scope(source);
    open.Retype(typed);
    QTest::mouseClick(open.Form.Button1, Qt::LeftButton);
    QCOMPARE(source.Reseeds, runs);
    QCOMPARE(open.Form.SpinEdit1->text(), shown);
}

// No row here moves the focus from the field to the button, so the clamping done on leaving the
// field cannot account for the result. Both the count and the text must still come out in range.
void TWindowTest::StartKeepsTheCountWithinTheBoundsThoughTheFieldKeepsTheFocus_data()
{
    QTest::addColumn<TPress>("press");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("shown");

    QTest::newRow("accessible press, 500") << TPress::Accessibility << "500" << 100 << "100";
    QTest::newRow("accessible press, 7") << TPress::Accessibility << "7" << 50 << "50";
    QTest::newRow("click on the inactive window, 500") << TPress::ClickOnInactiveWindow << "500" << 100 << "100";
    QTest::newRow("click on the inactive window, 7") << TPress::ClickOnInactiveWindow << "7" << 50 << "50";
    // As automation calls the click handler, through Qt's meta-object system.
    QTest::newRow("handler called by name, 500") << TPress::HandlerByName << "500" << 100 << "100";
}

void TWindowTest::StartKeepsTheCountWithinTheBoundsThoughTheFieldKeepsTheFocus()
{
    QFETCH(TPress, press);
    QFETCH(QString, typed);
    QFETCH(int, runs);
    QFETCH(QString, shown);

    TOpenForm open;
    QVERIFY(open.Activated());
    TFixedSource source(Draws);
    TScopedUniformSource scope(source);
    open.Retype(typed);

    // Declared outside the branch so that the window stays open until the results are checked.
    // Inside it, the window would close right after the click, and the form could become active
    // again too early.
    QWidget other;
    if (press == TPress::Accessibility) {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(open.Form.Button1);
        QVERIFY(button != nullptr && button->actionInterface() != nullptr);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Shows that the press left the focus in the field, which is the condition this row is
        // about.
        QVERIFY(open.Form.SpinEdit1->hasFocus());
    } else if (press == TPress::HandlerByName) {
        // The handler is found by its name as a string, so renaming it still compiles and shows up
        // here as a false return at run time.
        QVERIFY(QMetaObject::invokeMethod(&open.Form, "Button1Click"));
    } else {
        other.setGeometry(800, 700, 200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // Makes sure the click meets an inactive form. QTest sends it straight to the button,
        // without needing the window to be active.
        QVERIFY(!open.Form.isActiveWindow());
        QTest::mouseClick(open.Form.Button1, Qt::LeftButton);
    }
    // The accessible press clicks once the button has been seen down a while.
    QTRY_VERIFY(!open.Form.Label4->text().isEmpty());
    QCOMPARE(source.Reseeds, runs);
    QCOMPARE(open.Form.SpinEdit1->text(), shown);
}

void TWindowTest::ScreenReadersNameTheFieldByItsCaption()
{
    TOpenForm open;
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(open.Form.SpinEdit1);
    // Qt owns the interface, so the test must not delete it.
    QVERIFY(field != nullptr);
    // Compared with the label's own text and not with a literal, so a changed caption does not
    // break the test but a lost link between label and field does.
    QCOMPARE(field->text(QAccessible::Name), open.Form.Label1->text());
}

void TWindowTest::PastedHexadecimalTextCounts()
{
    TOpenForm open;
    QVERIFY(open.Activated());
    TFixedSource source(Draws);
    TScopedUniformSource scope(source);
    QGuiApplication::clipboard()->setText("$40");
    // The field opens with its "50" selected, so the paste replaces it and leaves exactly "$40".
    // Pasting lets in the mark that the field refuses when it is typed.
    QTest::keyClick(open.Form.SpinEdit1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(open.Form.SpinEdit1->text(), "$40");
    QTest::mouseClick(open.Form.Button1, Qt::LeftButton);
    // $40 is 4 * 16 = 64, which is within 50 to 100, so leaving the field has no reason to rewrite
    // the text and it stays hexadecimal.
    QCOMPARE(source.Reseeds, 64);
    QCOMPARE(open.Form.SpinEdit1->text(), "$40");
}

// In the field, Enter must start nothing and be refused with one signal; on the button it must
// start the 50 runs of the opening count without a signal.
void TWindowTest::EnterPressesTheFocusedButtonOnly_data()
{
    QTest::addColumn<bool>("onButton");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("beeps");

    QTest::newRow("Return on the button") << true << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 50 << 0;
    QTest::newRow("keypad Enter on the button")
        << true << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 50 << 0;
    QTest::newRow("Space on the button") << true << int(Qt::Key_Space) << Qt::KeyboardModifiers() << 50 << 0;
    QTest::newRow("Return in the field") << false << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 0 << 1;
    QTest::newRow("keypad Enter in the field")
        << false << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 0 << 1;
}

void TWindowTest::EnterPressesTheFocusedButtonOnly()
{
    QFETCH(bool, onButton);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, runs);
    QFETCH(int, beeps);

    TOpenForm open;
    QVERIFY(open.Activated());
    // A default or auto-default button can be pressed by Enter while another control has the
    // focus, so both properties have to stay off.
    QVERIFY(!open.Form.Button1->isDefault());
    QVERIFY(!open.Form.Button1->autoDefault());
    TFixedSource source(Draws);
    TScopedUniformSource scope(source);
    QSignalSpy refused(open.Form.SpinEdit1, &TSpinEdit::CharacterRefused);
    if (onButton) {
        QTest::keyClick(open.Form.SpinEdit1, Qt::Key_Tab);
        QVERIFY(open.Form.Button1->hasFocus());
    }
    // The key goes to whichever control has the focus, as a real key press would: the button after
    // the Tab above, otherwise the field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    QCOMPARE(source.Reseeds, runs);
    QCOMPARE(refused.size(), beeps);
    // The joined text is empty only if all ten labels are, so this ties the labels to the run
    // count: no runs, no results.
    QCOMPARE(ResultTexts(open.Form).join("").isEmpty(), runs == 0);
}

void TWindowTest::StartWritesAllTenValuesInTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<char>("separator");

    QTest::newRow("ru_RU writes a comma") << QLocale(QLocale::Russian, QLocale::Russia) << ',';
    QTest::newRow("C writes a point") << QLocale::c() << '.';
}

void TWindowTest::StartWritesAllTenValuesInTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(char, separator);

    // Works out the expected results before the window exists. One source serves both experiments,
    // so the second goes on from the state the first left behind, just as two clicks on Start do.
    TFixedSource replay(Draws);
    TExperimentResult first;
    TExperimentResult second;
    {
        TScopedUniformSource scope(replay);
        // 50 is the count the field opens with, so the direct call and the click below run the
        // same experiment.
        first = RunExperiment(50);
        second = RunExperiment(50);
    }

    TOpenForm open(locale);
    QVERIFY(open.Activated());
    TFixedSource source(Draws);
    TScopedUniformSource scope(source);
    QTest::mouseClick(open.Form.Button1, Qt::LeftButton);
    QCOMPARE(ResultTexts(open.Form), Formatted(first, separator));
    // Makes sure that at least one value shows a separator; with whole numbers alone, the two
    // locales would look the same.
    QVERIFY(ResultTexts(open.Form).join("").contains(QLatin1Char(separator)));
    QTest::mouseClick(open.Form.Button1, Qt::LeftButton);
    QCOMPARE(ResultTexts(open.Form), Formatted(second, separator));
    // Shows that the second click wrote new results, which equal texts from both experiments could
    // not prove.
    QVERIFY(ResultTexts(open.Form) != Formatted(first, separator));
}

void TWindowTest::LocaleChangeSwitchesTheSeparator()
{
    TOpenForm open(QLocale::c());
    QVERIFY(open.Activated());
    // The form asks for its locale through a function that returns this member, so assigning it
    // changes what the form gets the next time it asks.
    open.Locale = QLocale(QLocale::Russian, QLocale::Russia);
    QEvent change(QEvent::LocaleChange);
    // Changing the member tells nobody, so the event is sent to the application as well. It is
    // handled before sendEvent returns.
    QCoreApplication::sendEvent(qApp, &change);

    // Under the comma locale the comma is kept and the point refused, so "6,." leaves "6,". Under
    // the C locale it would have been "6.".
    open.Retype("6,.");
    QCOMPARE(open.Form.SpinEdit1->text(), "6,");
    TFixedSource source(Draws);
    TScopedUniformSource scope(source);
    QTest::mouseClick(open.Form.Button1, Qt::LeftButton);
    // Joined with an empty string, so no comma comes from the joining.
    const QString all = ResultTexts(open.Form).join("");
    QVERIFY(all.contains(u','));
    QVERIFY(!all.contains(u'.'));
}

void TWindowTest::FailureShowsTheErrorBoxAndKeepsTheWindowUsable_data()
{
    QTest::addColumn<bool>("outOfMemory");
    QTest::addColumn<QString>("message");

    QTest::newRow("zero draw") << false << "Floating point division by zero.";
    QTest::newRow("out of memory") << true << "Out of memory.";
}

void TWindowTest::FailureShowsTheErrorBoxAndKeepsTheWindowUsable()
{
    QFETCH(bool, outOfMemory);
    QFETCH(QString, message);

    TOpenForm open;
    QVERIFY(open.Activated());
    TFixedSource good(Draws);
    TScopedUniformSource goodScope(good);
    QTest::mouseClick(open.Form.Button1, Qt::LeftButton);
    // A good run first fills the labels, so the test can tell results that were kept from labels
    // that were empty anyway.
    const QStringList before = ResultTexts(open.Form);

    {
        TFixedSource zero({0.0});
        TOutOfMemorySource exhausted;
        // The two sources have different types, so the cast to the base class gives the
        // conditional a common type and a reference to the chosen object, not a copy. This inner
        // scope replaces the good source until the block ends.
        TScopedUniformSource failingScope(outOfMemory ? static_cast<TUniformSource&>(exhausted) : zero);
        // Must exist before the click: its timer looks for the box while the click is still being
        // handled, and Seen is checked without any further wait.
        TModalBoxCloser closer;
        QTest::mouseClick(open.Form.Button1, Qt::LeftButton);
        QVERIFY(closer.Seen);
        QCOMPARE(closer.Text, message);
        QCOMPARE(closer.Title, "window_tests");
    }
    // A failed run must leave the earlier results as they were, neither cleared nor partly
    // overwritten.
    QCOMPARE(ResultTexts(open.Form), before);

    // The good source is in use again and goes on from where the first run left it, so the new
    // results differ from the old ones.
    QTest::mouseClick(open.Form.Button1, Qt::LeftButton);
    const QStringList after = ResultTexts(open.Form);
    QVERIFY(after != before);
    // The comparison above would pass with a single changed label, so each text is also checked to
    // be filled.
    for (const QString& text : after)
        QVERIFY(!text.isEmpty());
}

// QTEST_MAIN creates the QApplication that widgets need before it runs the tests.
QTEST_MAIN(TWindowTest)
#include "window_test.moc"
