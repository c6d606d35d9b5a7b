#pragma once

#include "core/error.h"

#include <QDialog>

class QPushButton;

namespace platform {

/**
 * The error report's box: the caption, the stop icon, the text in rows that
 * keep the box within the screen, and one plain OK button; a close button
 * only in its frame. Wide enough for its whole caption.
 */
class ErrorBox : public QDialog
{
    Q_OBJECT

public:
    ErrorBox(const QString &text, const QString &caption, QWidget *parent = nullptr);
    QPushButton *OkButton = nullptr;
};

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
