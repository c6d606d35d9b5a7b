#pragma once

// The editor widget's messages, notifications and constants under one short
// name, for the platform units that talk to the widget (Sci::SCI_GETLENGTH).

#include <Qsci/qsciscintillabase.h>

namespace platform {

using Sci = QsciScintillaBase;

} // namespace platform
