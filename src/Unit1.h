#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

/** The info window: the program's name, version and maker, and an OK button. */
class Tinfo : public QDialog
{
    Q_OBJECT

public:
    explicit Tinfo(QWidget *parent = nullptr);

    QLabel *ime1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QPushButton *Button1 = nullptr;
};

/** The one info window, set while it exists. */
extern Tinfo *info;
