#pragma once

#include <QFileDialog>

namespace platform {

class RawNameRows;

/**
 * The toolkit's file dialog (its own widgets, not the desktop's), which also
 * lists, takes and returns names that are not UTF-8 (see core/filenames.h).
 * The toolkit's folder reading drops such names; they are listed after the
 * others with U+FFFD for each byte that cannot be shown (files only: a
 * folder of such a name cannot be entered), choosing one puts its name in
 * the name box, and a typed name with U+FFFD stands for the one listed name
 * it shows as. Replacing an existing such file is asked first, as the
 * toolkit asks for the others.
 */
class RawNameFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    explicit RawNameFileDialog(QWidget *parent = nullptr);

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takeSelectedRow();
    QString resolveShownName(const QString &path) const;

    RawNameRows *m_rows;
};

} // namespace platform
