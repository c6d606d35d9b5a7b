#include "error.h"

#include "platform/modal.h"

#include <new>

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

} // namespace platform
