#include "pictures.h"

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QStyle>
#include <QStyleOption>

#include <map>

namespace platform {

namespace {
/**
 * A picture drawn from renders made when the program was built, as the
 * toolkit's SVG engine would draw it from the SVG: square, as large as fits
 * the size asked for, a missing mode drawn from the normal picture by the
 * style. The sizes the windows ask for were rendered; another size is the
 * next larger render scaled down.
 */
class PictureEngine : public QIconEngine
{
public:
    using Renders = std::map<int, QPixmap>; // by side

    PictureEngine(Renders normal, Renders disabled)
        : m_normal(std::move(normal)), m_disabled(std::move(disabled))
    {
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        const bool ownDisabled = mode == QIcon::Disabled && !m_disabled.empty();
        const Renders &renders = ownDisabled ? m_disabled : m_normal;
        if (side <= 0 || renders.empty())
            return {};
        QPixmap picture;
        if (const auto exact = renders.find(side); exact != renders.end()) {
            picture = exact->second;
        } else {
            const auto larger = renders.upper_bound(side);
            const QPixmap &from = larger != renders.end() ? larger->second : renders.rbegin()->second;
            picture = from.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        if (mode != QIcon::Normal && !ownDisabled && qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, picture, &option);
            if (!generated.isNull())
                picture = generated;
        }
        return picture;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        QSize size = rect.size();
        if (painter->device())
            size *= painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(size, mode, state));
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return m_normal.empty() || side <= 0 ? QSize() : QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const auto &render : mode == QIcon::Disabled && !m_disabled.empty() ? m_disabled : m_normal)
            sizes.append(QSize(render.first, render.first));
        return sizes;
    }

    bool isNull() override { return m_normal.empty(); }
    QString key() const override { return QStringLiteral("onotepad.picture"); }
    QIconEngine *clone() const override { return new PictureEngine(m_normal, m_disabled); }

private:
    Renders m_normal;
    Renders m_disabled;
};

/**
 * The picture's renders. They were rendered from its SVG when the program
 * was built, to bare pixels stored uncompressed among the program's
 * resources: no decoder runs, and none of the toolkit's image plugins is
 * loaded (reading an image file loads them all to ask each one).
 */
PictureEngine::Renders renders(const QString &name, std::initializer_list<int> sides)
{
    PictureEngine::Renders found;
    for (const int side : sides) {
        const QResource pixels(QStringLiteral(":/icons/%1-%2.argb32").arg(name).arg(side));
        if (pixels.compressionAlgorithm() != QResource::NoCompression || pixels.size() != qint64(side) * side * 4)
            continue;
        const QImage image(pixels.data(), side, side, QImage::Format_ARGB32_Premultiplied);
        found.emplace(side, QPixmap::fromImage(image));
    }
    return found;
}
} // namespace

QIcon toolBarPicture(const QString &name)
{
    // A button draws its picture on 20 pixels (the button less its frame),
    // and on 16 while it is latched down; twice that on a screen scaled by two.
    const auto sides = {16, 20, 32, 40};
    return QIcon(new PictureEngine(renders(name, sides), renders(name + QStringLiteral("-disabled"), sides)));
}

QIcon applicationIcon()
{
    // Made once and shared through the application, which holds it for
    // every window; a second application (in a test) makes it again.
    static qint64 made = 0;
    const QIcon held = QGuiApplication::windowIcon();
    if (made != 0 && held.cacheKey() == made)
        return held;
    // The sizes the window's icon property on X is given for a scalable icon.
    QIcon icon(new PictureEngine(renders(QStringLiteral("onotepad"), {16, 32, 64, 128}), {}));
    made = icon.cacheKey();
    return icon;
}

} // namespace platform
