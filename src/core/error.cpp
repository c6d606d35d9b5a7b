/*
 * Holds the title and builds the texts of an error report; the title sits in a function-local
 * static, so it is ready even when first used during another file's static initialisation.
 */
#include "error.h"

#include <new>

namespace core {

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

QString currentExceptionMessage()
{
    try {
        // Throws the exception being handled again to find its type; Error must be tried before
        // std::exception, its base.
        throw;
    } catch (const Error &e) {
        return e.message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace core
