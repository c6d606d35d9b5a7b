#pragma once

#include <QString>
#include <QStringList>

namespace core {

/**
 * A file dialog's filter text, "Name|patterns|Name|patterns…" (patterns
 * separated by ";"), as the toolkit's "Name (patterns)" list. "*.*" stands
 * for every file, also a name without a dot, as it does on the platform the
 * filter text comes from. A name without its patterns is left out.
 */
QStringList nameFilters(const QString &filter);

/** The filters' names as the filter text gives them. */
QStringList filterNames(const QString &filter);

} // namespace core
