/*
 * Each execute() copies its dialog's fields out, lets modal() run the dialog, and stores the
 * answer only when that returns true.
 */
#include "dialogs.h"

#include "core/namefilters.h"

namespace platform {

QStringList FileDialog::nameFilters() const
{
    return core::nameFilters(filter);
}

QStringList FileDialog::filterNames() const
{
    return core::filterNames(filter);
}

bool FileDialog::execute()
{
    FileDialogRequest request;
    request.save = m_save;
    request.title = title;
    request.fileName = fileName;
    request.filters = nameFilters();
    request.filterNames = filterNames();
    // The field counts filters from 1, the request from 0: 1 goes out as 0, and an answer of 2 is
    // stored as 3.
    request.filterIndex = filterIndex - 1;
    if (!modal().fileDialog(request))
        return false;
    fileName = request.fileName;
    filterIndex = request.filterIndex + 1;
    return true;
}

bool FontDialog::execute()
{
    // A copy, so that font keeps its value when the call returns false.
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
