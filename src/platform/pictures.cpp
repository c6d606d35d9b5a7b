#include "pictures.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

namespace platform {

namespace {
/**
 * Adds the picture's renders (PNG, made from its SVG when the program was
 * built) to @p icon. Read as PNG without detection: detecting, the toolkit
 * loads every image plugin to ask each one, even with the format named.
 */
void addRenders(QIcon &icon, const QString &name, std::initializer_list<int> sizes, QIcon::Mode mode)
{
    for (const int size : sizes) {
        QImageReader reader(QStringLiteral(":/icons/%1-%2.png").arg(name).arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image), mode);
    }
}
} // namespace

QIcon toolBarPicture(const QString &name)
{
    QIcon icon;
    addRenders(icon, name, {16, 32}, QIcon::Normal);
    addRenders(icon, name + QStringLiteral("-disabled"), {16, 32}, QIcon::Disabled);
    return icon;
}

QIcon applicationIcon()
{
    // Read once and shared through the application, which holds it for
    // every window; a second application (in a test) reads it again.
    static qint64 made = 0;
    const QIcon held = QGuiApplication::windowIcon();
    if (made != 0 && held.cacheKey() == made)
        return held;
    QIcon icon;
    addRenders(icon, QStringLiteral("onotepad"), {16, 32, 64, 128}, QIcon::Normal);
    made = icon.cacheKey();
    return icon;
}

} // namespace platform
