#pragma once

// The one door from the tests to the widget under Memo, for tests of the
// widget's own key bindings, of what its messages may do and of its line
// index. No other test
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
    /** Inserts @p bytes at @p position as they are, with no line breaks made CR LF. */
    static void insertRaw(Memo &memo, qsizetype position, const QByteArray &bytes)
    {
        memo.m_editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, (unsigned long)position, bytes.constData());
    }
    /** Where each line of the widget's line index starts. */
    static QList<qsizetype> lineStarts(Memo &memo)
    {
        QList<qsizetype> starts;
        const long lines = memo.m_editor->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
        for (long l = 0; l < lines; ++l)
            starts << qsizetype(memo.m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)l));
        return starts;
    }
};

} // namespace platform
