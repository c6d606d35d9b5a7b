#include "process.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QProxyStyle>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include "errorreport.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <utility>
#include <unistd.h>

namespace platform {

namespace {
/**
 * Hints appear after half a second, as a tool bar's hints should; while one
 * shows (2500 ms), the next button's hint comes at once.
 */
class HintStyle : public QProxyStyle
{
public:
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

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentExceptionLater();
        return false;
    }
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

void onEndRequest(QObject *context, std::function<bool()> request)
{
    if (endPipe[0] < 0 && ::pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(endPipe[0], QSocketNotifier::Read, context);
    auto busy = std::make_shared<bool>(false);
    // While a dialog is open the window could not be closed either: the
    // request waits for it to go.
    auto *waiting = new QTimer(context);
    QObject::connect(waiting, &QTimer::timeout, context, [request, busy, waiting] {
        if (QApplication::activeModalWidget()) {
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
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

void prepareApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("onotepad"));
    QApplication::setApplicationVersion(QStringLiteral("1.1.3.2"));
    // Lets the desktop match the windows to the installed menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.onotepad"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/onotepad.svg")));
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
