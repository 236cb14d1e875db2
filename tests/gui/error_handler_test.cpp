/*
 * Tests the path from a caught exception to the error box: the message text, the title made from
 * the program's path, and the box that CallGuarded shows. The first two are table-driven and call
 * the functions directly; the last throws through CallGuarded and inspects the box through
 * TModalBoxCloser.
 */
#include <exception>
#include <new>
#include <stdexcept>

#include <QTest>

#include "gui/application_title.hpp"
#include "gui/error_handler.hpp"
#include "modal_box.hpp"
#include "sim/errors.hpp"

using namespace mm1sim;

// Lets an exception_ptr be stored in a QVariant, which test data columns rely on.
Q_DECLARE_METATYPE(std::exception_ptr)

class TErrorHandlerTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs these slots by name: the one ending in _data fills the table, then its
    // namesake runs once per row.
    void MessageGetsItsFullStop_data();
    void MessageGetsItsFullStop();
    void TitleComesFromTheProgramFile_data();
    void TitleComesFromTheProgramFile();
    void GuardedFailureShowsTheErrorBoxAndReturns();
};

// A full stop is added only when the last character's code is above that of the full stop (46):
// "/" is 47 and gets one, "-" is 45 and ")" is 41 and do not. An empty message stays empty.
void TErrorHandlerTest::MessageGetsItsFullStop_data()
{
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("message");

    const auto failure = [](const char* what) { return std::make_exception_ptr(std::runtime_error(what)); };
    QTest::newRow("letter last") << std::make_exception_ptr(EZeroDivide()) << "Floating point division by zero.";
    QTest::newRow("full stop last") << failure("Stopped.") << "Stopped.";
    QTest::newRow("parenthesis last, below the full stop")
        << failure("Assertion failure (sim/queue.cpp, line 12)") << "Assertion failure (sim/queue.cpp, line 12)";
    QTest::newRow("hyphen last, below the full stop") << failure("range 50-") << "range 50-";
    QTest::newRow("slash last, above the full stop") << failure("a/") << "a/.";
    QTest::newRow("Cyrillic last") << failure("Ошибка") << "Ошибка.";
    QTest::newRow("empty") << failure("") << "";
    QTest::newRow("out of memory") << std::make_exception_ptr(std::bad_alloc()) << "Out of memory.";
    // An int has no what(), so this row exercises the fallback text.
    QTest::newRow("not a standard exception") << std::make_exception_ptr(42) << "Unknown exception.";
}

void TErrorHandlerTest::MessageGetsItsFullStop()
{
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, message);
    QCOMPARE(ErrorBoxMessage(failure), message);
}

// The title is the file name up to its first full stop, with the letters after the first lowered
// and the first left as it is: "mM1Sim" gives "mm1sim", "MM1SIM.EXE" gives "Mm1sim".
void TErrorHandlerTest::TitleComesFromTheProgramFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    QTest::newRow("plain name") << "/usr/local/bin/mm1sim" << "mm1sim";
    QTest::newRow("upper case with extension") << "C:/Program Files/MM1SIM.EXE" << "Mm1sim";
    QTest::newRow("first letter not raised") << "/opt/mM1Sim" << "mm1sim";
    QTest::newRow("cut at the first full stop") << "/opt/Project1.tar.exe" << "Project1";
    QTest::newRow("non-Latin letters") << "/opt/ПРОГРАММА" << "Программа";
    QTest::newRow("name starting with a full stop") << "/opt/.mm1sim" << "";
}

void TErrorHandlerTest::TitleComesFromTheProgramFile()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(path), title);
}

void TErrorHandlerTest::GuardedFailureShowsTheErrorBoxAndReturns()
{
    // The closer must exist before the failure, because a modal box blocks CallGuarded until it is
    // closed.
    TModalBoxCloser closer;
    CallGuarded([] { throw EZeroDivide(); });

    QVERIFY(closer.Seen);
    QCOMPARE(closer.Text, "Floating point division by zero.");
    QCOMPARE(closer.Title, "error_handler_tests");
    QCOMPARE(closer.Icon, QMessageBox::Critical);
    QCOMPARE(closer.ButtonCount, 1);
    QVERIFY(closer.HasOkButton);
    QCOMPARE(closer.Modality, Qt::ApplicationModal);
}

QTEST_MAIN(TErrorHandlerTest)
#include "error_handler_test.moc"
