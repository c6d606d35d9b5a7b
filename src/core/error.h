#pragma once

#include <QString>
#include <stdexcept>

namespace core {

/**
 * A failure that ends the running handler and is shown by the error report.
 * The message is the user-visible text, without the full stop the report adds.
 */
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

/** The report's text: a "." is appended when the last character's code is above 46. */
QString reportText(const QString &message);

/** The caption of every error report. */
QString applicationTitle();
void setApplicationTitle(const QString &title);

/**
 * The message of the exception in flight, as the error report shows it before
 * the full stop: an Error's own text, "Out of memory" for a failed allocation,
 * any other exception's description, "Unknown error" for anything else.
 * Call only from a catch block.
 */
QString currentExceptionMessage();

} // namespace core
