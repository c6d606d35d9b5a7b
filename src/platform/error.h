#pragma once

#include <QString>
#include <stdexcept>

namespace platform {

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
 * Shows the error report for the exception in flight: a modal box with the
 * application title, the stop icon and one OK button. Call only from a catch block.
 */
void reportCurrentException();

/**
 * The same for a failure caught where no box may be shown (while painting,
 * deep in the toolkit's event delivery): shown once the event loop is back,
 * and only one at a time, as a failure that recurs (a paint) would else show
 * box after box. Call only from a catch block.
 */
void reportCurrentExceptionLater();

/** Runs a handler body; a failure leaving it is shown by the error report. */
template <class F>
void guarded(F &&body)
{
    try {
        body();
    } catch (...) {
        reportCurrentException();
    }
}

} // namespace platform
