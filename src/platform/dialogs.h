#pragma once

#include "modal.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

/**
 * A file dialog component: keeps its name, title and filter between showings.
 * execute() shows it through the modal seam; a cancelled showing changes nothing.
 */
class FileDialog
{
public:
    explicit FileDialog(bool save)
        : m_save(save)
    {
    }

    QString fileName;
    QString title;
    /** "Name|patterns|Name|patterns…", as the toolkit-neutral filter text. */
    QString filter;
    int filterIndex = 1; // one-based, as the filter text counts its pairs

    bool execute();

    /**
     * The filter text as the toolkit's "Name (patterns)" list. "*.*" stands
     * for every file, also a name without a dot, as it does on the platform
     * the filter text comes from.
     */
    QStringList nameFilters() const;
    /** The filters' names as the filter text gives them. */
    QStringList filterNames() const;

private:
    bool m_save;
};

/** The font dialog component: opens on its own last confirmed font. */
class FontDialog
{
public:
    QFont font;
    bool execute();
};

/** The colour dialog component: one colour and the custom colours, kept for the run. */
class ColorDialog
{
public:
    QColor color = Qt::black;
    QList<QColor> customColors;
    bool execute();
};

} // namespace platform
