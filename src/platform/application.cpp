#include "application.h"

#include <QApplication>
#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStyleOption>
#include <QTimer>

#include "errorreport.h"
#include "modal.h"
#include "pictures.h"

#include <cerrno>
#include <csignal>
#include <vector>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <utility>
#include <unistd.h>

namespace platform {

namespace {
/**
 * A style's picture, fetched from the style when it is first drawn. The menu
 * bar and the tool bar each make an extension button for when the window is
 * too narrow for them, with the style's picture; the style reads that from
 * a PNG by file name, which makes the toolkit load every image plugin (and
 * the SVG library) to ask each one. Most windows never show the button.
 */
class DeferredStyleIcon : public QIconEngine
{
public:
    DeferredStyleIcon(QStyle *style, QStyle::StandardPixmap picture, Qt::LayoutDirection direction)
        : m_style(style), m_picture(picture), m_direction(direction)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return false; } // the style has these pictures
    QString key() const override { return QStringLiteral("onotepad.deferredstyleicon"); }
    QIconEngine *clone() const override
    {
        auto *copy = new DeferredStyleIcon(m_style, m_picture, m_direction);
        copy->m_icon = m_icon;
        return copy;
    }

private:
    const QIcon &icon()
    {
        if (!m_icon) {
            QStyleOption option;
            option.direction = m_direction;
            // The style this came from, or the application's if that one is gone.
            const QStyle *style = m_style ? m_style.data() : QApplication::style();
            m_icon = style->standardIcon(m_picture, &option);
        }
        return *m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_picture;
    Qt::LayoutDirection m_direction;
    std::optional<QIcon> m_icon;
};

/**
 * Hints appear after half a second, as a tool bar's hints should; while one
 * shows (2500 ms), the next button's hint comes at once. The extension
 * buttons' pictures are fetched when first drawn.
 */
class HintStyle : public QProxyStyle
{
public:
    QIcon standardIcon(StandardPixmap picture, const QStyleOption *option, const QWidget *widget) const override
    {
        if (picture == SP_ToolBarHorizontalExtensionButton || picture == SP_ToolBarVerticalExtensionButton) {
            const Qt::LayoutDirection direction = option ? option->direction : QGuiApplication::layoutDirection();
            return QIcon(new DeferredStyleIcon(baseStyle(), picture, direction));
        }
        return QProxyStyle::standardIcon(picture, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 500;
        if (hint == SH_ToolTip_FallAsleepDelay)
            return 2500;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

namespace {
struct EventHook
{
    QPointer<QObject> context;
    std::function<void()> hook;
};
std::vector<EventHook> eventHooks;

void runEventHooks()
{
    for (size_t i = 0; i < eventHooks.size(); ++i) {
        if (eventHooks[i].context)
            eventHooks[i].hook();
    }
}
} // namespace

void afterEachEvent(QObject *context, std::function<void()> hook)
{
    std::erase_if(eventHooks, [](const EventHook &h) { return !h.context; });
    eventHooks.push_back({context, std::move(hook)});
}

namespace {
QPointer<QObject> firstFilter;
} // namespace

bool filterFirst(QObject *filter)
{
    if (!dynamic_cast<Application *>(QCoreApplication::instance()))
        return false;
    firstFilter = filter;
    return true;
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    try {
        if (firstFilter && firstFilter->eventFilter(receiver, event))
            return true;
        handled = QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentExceptionLater();
    }
    try {
        runEventHooks();
    } catch (...) {
        reportCurrentExceptionLater();
    }
    return handled;
}

namespace {
int endPipe[2] = {-1, -1};

void onEndSignal(int)
{
    const int saved = errno;
    const char byte = 0;
    // Non-blocking: a pipe full of requests already holds this one.
    [[maybe_unused]] const ssize_t written = ::write(endPipe[1], &byte, 1);
    errno = saved;
}
} // namespace

void catchEndSignals()
{
    if (endPipe[0] >= 0 || ::pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    // Ctrl+C in the terminal that started it asks as a logout would.
    ::sigaction(SIGINT, &action, nullptr);
}

void onEndRequest(QObject *context, std::function<bool()> request)
{
    catchEndSignals();
    if (endPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(endPipe[0], QSocketNotifier::Read, context);
    auto busy = std::make_shared<bool>(false);
    // While a dialog is open the window could not be closed either: the
    // request waits for it to go.
    auto *waiting = new QTimer(context);
    QObject::connect(waiting, &QTimer::timeout, context, [request, busy, waiting] {
        if (QApplication::activeModalWidget() || longWorkRunning()) {
            waiting->setInterval(200);
            return;
        }
        waiting->stop();
        *busy = true;
        request();
        *busy = false;
    });
    QObject::connect(notifier, &QSocketNotifier::activated, context, [busy, waiting] {
        char bytes[64];
        while (::read(endPipe[0], bytes, sizeof bytes) > 0) {
        }
        // A request while the last one waits or asks adds nothing.
        if (!*busy && !waiting->isActive())
            waiting->start(0);
    });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, context, [request, busy](QSessionManager &manager) {
        if (*busy || !manager.allowsInteraction())
            return;
        *busy = true;
        const bool ended = request();
        *busy = false;
        manager.release();
        if (!ended)
            manager.cancel();
    });
    // A request that came before (while the start-up's box showed) waits
    // in the pipe: the notifier sees it at once.
}

void prepareApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("onotepad"));
    QApplication::setApplicationVersion(QStringLiteral(ONOTEPAD_VERSION));
    // Lets the desktop match the windows to the installed menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.onotepad"));
    QApplication::setWindowIcon(applicationIcon());
    app.setStyle(new HintStyle);
    substituteFonts();
}

void substituteFonts()
{
    // Look-alikes from Debian's free fonts for the Windows fonts the windows name.
    QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"), {QStringLiteral("Comic Neue")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial Black"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

} // namespace platform
