#include "Unit1.h"

#include <QLabel>
#include <QPushButton>

Tinfo *info = nullptr;

Tinfo::Tinfo(QWidget *parent)
    : QDialog(parent)
{
    info = this;
    setObjectName(QStringLiteral("info"));
    setWindowTitle(QStringLiteral("Info"));
    ime1 = new QLabel(QStringLiteral("Ombri's Notepad"), this);
    Label1 = new QLabel(QStringLiteral("Version v1.01"), this);
    Label2 = new QLabel(this);
    Label3 = new QLabel(this);
    Label4 = new QLabel(this);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}
