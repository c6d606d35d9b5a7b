#pragma once

// The one door from the tests to the widget under Memo, for tests of the
// widget's own key bindings and of what its messages may do. No other test
// goes through it or talks to the widget: they use Memo's own queries. A test
// that includes this also links the widget (QScintilla::QScintilla).

#include "platform/memo.h"
#include "platform/memoeditor.h"

#include <Qsci/qscicommandset.h>

namespace platform {

class MemoTesting
{
public:
    /** The widget's key map, as the Memo left it. */
    static QsciCommandSet *keyMap(Memo &memo) { return memo.m_editor->standardCommands(); }
    /** Zooms in as a message to the widget would, past the keys and the wheel. */
    static void zoomInByMessage(Memo &memo) { memo.m_editor->SendScintilla(QsciScintillaBase::SCI_ZOOMIN); }
};

} // namespace platform
