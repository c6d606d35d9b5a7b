#include "dialogs.h"

namespace platform {

QStringList FileDialog::nameFilters() const
{
    const QStringList parts = filter.split(u'|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(u';', Qt::SkipEmptyParts);
        for (QString &pattern : patterns) {
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");
        }
        result.append(parts.at(i) + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return result;
}

QStringList FileDialog::filterNames() const
{
    const QStringList parts = filter.split(u'|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        result.append(parts.at(i));
    return result;
}

bool FileDialog::execute()
{
    FileDialogRequest request;
    request.save = m_save;
    request.title = title;
    request.fileName = fileName;
    request.filters = nameFilters();
    request.filterNames = filterNames();
    request.filterIndex = filterIndex - 1;
    if (!modal().fileDialog(request))
        return false;
    fileName = request.fileName;
    filterIndex = request.filterIndex + 1;
    return true;
}

bool FontDialog::execute()
{
    QFont chosen = font;
    if (!modal().fontDialog(chosen))
        return false;
    font = chosen;
    return true;
}

bool ColorDialog::execute()
{
    // The custom colours are the user's whether the dialog is confirmed or not.
    QColor chosen = color;
    if (!modal().colorDialog(chosen, customColors))
        return false;
    color = chosen;
    return true;
}

} // namespace platform
