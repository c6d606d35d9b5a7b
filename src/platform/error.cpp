/*
 * Turns a caught exception into a modal message box. The exception in flight is thrown again to
 * learn its type, its text gets a closing full stop where needed, and the box is captioned with a
 * title kept for the whole process. The deferred variant holds the exception and sends it down the
 * same path from the event loop.
 */
#include "error.h"

#include "modal.h"

#include <QCoreApplication>
#include <QTimer>

#include <new>
#include <utility>

namespace platform {

namespace {
QString &title()
{
    static QString t;
    return t;
}
} // namespace

Error::Error(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

QString reportText(const QString &message)
{
    // A final "y" (121) or "?" (63) gets the stop; "." (46) and "!" (33) do not.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QString applicationTitle()
{
    return title();
}

void setApplicationTitle(const QString &t)
{
    title() = t;
}

void reportCurrentException()
{
    QString text;
    try {
        // Error has to be caught ahead of std::exception, its base, whose branch would decode the
        // UTF-8 what() in the local encoding.
        throw;
    } catch (const Error &e) {
        text = e.message();
    } catch (const std::bad_alloc &) {
        text = QStringLiteral("Out of memory");
    } catch (const std::exception &e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    modal().messageBox(reportText(text), applicationTitle(), MessageKind::Error);
}

void reportCurrentExceptionLater()
{
    static bool pending = false;
    if (std::exchange(pending, true))
        return;
    // Kept as an exception of its own, reported as the one in flight was.
    std::exception_ptr failure = std::current_exception();
    QTimer::singleShot(0, QCoreApplication::instance(), [failure] {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            reportCurrentException();
        }
        // Cleared only after the report call returns, so failures arriving until then are dropped.
        pending = false;
    });
}

} // namespace platform
