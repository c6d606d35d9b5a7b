/*
 * Builds the error report's dialog, describes it to screen readers and reports caught exceptions.
 * The box's constructor installs the accessibility factory, and the accessible object later finds
 * the message label by its object name, so the two must agree on "text". Reporting does not create
 * the box here: it takes the text and the title from core and passes them to the modal seam, at
 * once or from the event loop.
 */
#include "errorreport.h"

#include "modal.h"

#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <exception>
#include <utility>

namespace platform {

namespace {
/**
 * The error report reads as the question box does: an alert named by its
 * caption, its message its text, so that a screen reader announces it.
 */
class ErrorBoxAccessible : public QAccessibleWidget
{
public:
    explicit ErrorBoxAccessible(ErrorBox *box)
        : QAccessibleWidget(box, QAccessible::AlertMessage)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return widget()->windowTitle();
        case QAccessible::Value:
            // The label's accessible name is read, not its text, because the text holds the row
            // breaks put in for display.
            if (const auto *message = widget()->findChild<QLabel *>(QStringLiteral("text")))
                return message->accessibleName();
            return QString();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface *errorBoxFactory(const QString &className, QObject *object)
{
    // Qt asks the factory by class name, going up through an object's base classes. Only the box's
    // own name is answered, which also makes the cast below valid; null leaves the other classes
    // to their usual interfaces.
    if (object && object->isWidgetType() && className == QLatin1StringView(ErrorBox::staticMetaObject.className()))
        return new ErrorBoxAccessible(static_cast<ErrorBox *>(object));
    return nullptr;
}
} // namespace

ErrorBox::ErrorBox(const QString &text, const QString &caption, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    // A static initialiser runs once, so the factory is installed a single time however many boxes
    // are made.
    static const bool accessible = (QAccessible::installFactory(errorBoxFactory), true);
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("ErrorBox"));
    setWindowTitle(caption);
    setModal(true);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);

    // A long text is broken into rows, a long name anywhere, so that the box
    // stays within the screen.
    const QRect screen = (parent ? parent->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // Half the screen, held between 200 and 500: a width of 1920 gives 500, 800 gives 400, and 300
    // gives 200.
    const int textWidth = qBound(200, screen.width() / 2, 500);
    auto *message = new QLabel(this);
    message->setObjectName(QStringLiteral("text"));
    // Without this the label would guess the format, and a message that looks like markup would be
    // rendered instead of shown as written.
    message->setTextFormat(Qt::PlainText);
    message->setText(wrapMessage(visibleControls(text), message->font(), textWidth));
    message->setAccessibleName(visibleControls(text));

    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OK"));
    OkButton->setDefault(true);
    OkButton->setFocus();
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(icon);
    body->addWidget(message, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    // The dialog keeps to the layout's size hint and cannot be resized, so the spacer added last
    // is what widens it for a long caption.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(body);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // Wide enough for the whole caption in a window manager's title bar.
    layout->addItem(new QSpacerItem(captionWidth(*this, caption) - layout->contentsMargins().left()
                                        - layout->contentsMargins().right(),
                                    0, QSizePolicy::Fixed, QSizePolicy::Minimum));
}

void reportCurrentException()
{
    modal().messageBox(core::reportText(core::currentExceptionMessage()), core::applicationTitle(), MessageKind::Error);
}

void reportCurrentExceptionLater()
{
    static bool pending = false;
    if (std::exchange(pending, true))
        return;
    // Kept as an exception of its own, reported as the one in flight was.
    std::exception_ptr failure = std::current_exception();
    QTimer::singleShot(0, QCoreApplication::instance(), [failure] {
        try {
            // Thrown again so that there is an exception in flight for the report to read, as
            // there was in the original catch block.
            std::rethrow_exception(failure);
        } catch (...) {
            reportCurrentException();
        }
        // Reset only after the report call returns: a paint failing while the box is up finds the
        // flag set and queues nothing.
        pending = false;
    });
}

} // namespace platform
