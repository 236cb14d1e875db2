/*
 * Turns a caught exception into text by rethrowing it to find its type, then shows that text in a
 * modal box and waits for it to close.
 */
#include "gui/error_handler.hpp"

#include <new>

#include <QCoreApplication>
#include <QMessageBox>

#include "gui/application_title.hpp"

namespace mm1sim {

QString ErrorBoxMessage(std::exception_ptr failure)
{
    QString message;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown exception");
    }
    // Compares character codes: "Bad run" gains a full stop, while a text ending in "." or "!"
    // stays unchanged.
    if (!message.isEmpty() && message.back() > u'.')
        message += u'.';
    return message;
}

void HandleException(std::exception_ptr failure) noexcept
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(QCoreApplication::applicationFilePath()),
                    ErrorBoxMessage(failure), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace mm1sim
