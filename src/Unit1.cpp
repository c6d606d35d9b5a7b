/*
 * Builds a small dialog at fixed positions: the constructor stacks five coloured lines of text
 * through addLabel and wires the OK button to accept(). The global pointer follows the instance
 * built last, set on construction and cleared on destruction. Key presses are filtered so that Esc
 * never reaches QDialog.
 */
#include "Unit1.h"

#include "platform/pictures.h"
#include "platform/systemcolor.h"
#include "core/windowsize.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

Tinfo *info = nullptr;

Tinfo::Tinfo(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    info = this;
    setObjectName(QStringLiteral("info"));
    setWindowTitle(QStringLiteral("Info"));
    setWindowIcon(platform::applicationIcon());
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setSizeGripEnabled(false);
    move(503, 146);
    resize(core::ownSize(234, 254));

    ime1 = addLabel("ime1", 16, QStringLiteral("Ombri's Notepad"), core::clMaroon);
    Label1 = addLabel("Label1", 46, QStringLiteral("Version v1.01"), core::clNavy);
    Label2 = addLabel("Label2", 76, QStringLiteral("by the Ombri crew"), core::clNavy);
    Label3 = addLabel("Label3", 106, QStringLiteral("ombri.example.org"), core::clWhite);
    Label4 = addLabel("Label4", 136, QStringLiteral("crew@example.org"), core::clWhite);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(72, 184, 75, 25);
    Button1->setFocus();
    // OK has the focus, so Enter and Space press it; it is not the default button.
    Button1->setDefault(false);
    Button1->setAutoDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

Tinfo::~Tinfo()
{
    // With A built and then B, info is B: deleting A leaves it alone, deleting B resets it rather
    // than leave it dangling.
    if (info == this)
        info = nullptr;
}

QLabel *Tinfo::addLabel(const char *name, int top, const QString &text, qint32 color)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(QFont(QStringLiteral("Comic Sans MS"), 12));
    // A copy: the colour reaches the label only through setPalette below.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, platform::toQColor(color));
    label->setPalette(palette);
    label->move(24, top);
    // No layout sizes the label, so it must be fitted after its text and font are set.
    label->adjustSize();
    return label;
}

void Tinfo::keyPressEvent(QKeyEvent *event)
{
    // Esc does nothing here: only OK and the title bar close the window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // The base handler turns Esc into reject(), hence the early return above.
    QDialog::keyPressEvent(event);
}
