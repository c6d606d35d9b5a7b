#pragma once

#include "core/error.h"

namespace platform {

/**
 * Shows the error report for the exception in flight: a modal box with the
 * application title, the stop icon and one OK button, through the modal seam.
 * Call only from a catch block.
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
