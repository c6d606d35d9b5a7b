#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

/**
 * The info window: the program's name, version and maker, and an OK button.
 * It is created once and hidden between showings, so it keeps its place.
 */
class Tinfo : public QDialog
{
    Q_OBJECT

public:
    explicit Tinfo(QWidget *parent = nullptr);
    ~Tinfo() override;

    QLabel *ime1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QPushButton *Button1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *addLabel(const char *name, int top, const QString &text, qint32 color);
};

/** The one info window, set while it exists. */
extern Tinfo *info;
