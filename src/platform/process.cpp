#include "process.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QProxyStyle>

#include <csignal>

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

void prepareProcess()
{
    std::signal(SIGXFSZ, SIG_IGN);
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
