#include "errorreport.h"

#include "modal.h"

#include <QCoreApplication>
#include <QTimer>

#include <exception>
#include <utility>

namespace platform {

void reportCurrentException()
{
    modal().messageBox(reportText(currentExceptionMessage()), applicationTitle(), MessageKind::Error);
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
        pending = false;
    });
}

} // namespace platform
