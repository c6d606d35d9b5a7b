#pragma once

#include "core/textencoding.h"

#include <QByteArrayView>
#include <QtGlobal>

namespace core {

/**
 * What a document is read into, piece by piece, so that the reader knows
 * nothing of the editor. A load is beginLoad(), any number of appendLoad(),
 * then endLoad() with the encoding the text was found in; a load that fails
 * after beginLoad() ends with abortLoad() instead, which leaves the sink
 * empty. A file of 0 bytes begins no load at all.
 */
class LoadSink
{
public:
    virtual ~LoadSink() = default;

    /** The largest text in bytes the sink takes; the reader refuses more before appending it. */
    virtual qsizetype loadCapacity() const = 0;
    /** Empties the sink; the expected length (and line count, when known, else -1) size it once. */
    virtual void beginLoad(qsizetype expectedLength, qsizetype expectedLines) = 0;
    virtual void appendLoad(QByteArrayView piece) = 0;
    virtual void endLoad(TextEncoding encoding) = 0;
    virtual void abortLoad() = 0;
};

} // namespace core
