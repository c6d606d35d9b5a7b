#include "process.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QProxyStyle>

#include <csignal>

namespace platform {

namespace {
/** Hints appear after half a second, as a tool bar's hints should. */
class HintStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 500;
        if (hint == SH_ToolTip_FallAsleepDelay)
            return 0;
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
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/onotepad.svg")));
    app.setStyle(new HintStyle);
    // The Windows fonts the windows are designed with, drawn with Debian's
    // metric-compatible or look-alike ones.
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial Black"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}

} // namespace platform
