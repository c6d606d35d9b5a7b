#include "pictures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QResource>

namespace platform {

namespace {
/**
 * Adds the picture's renders to @p icon. They were rendered from its SVG
 * when the program was built, to bare pixels stored uncompressed among the
 * program's resources: no decoder runs, and none of the toolkit's image
 * plugins is loaded (reading an image file loads them all to ask each one).
 */
void addRenders(QIcon &icon, const QString &name, std::initializer_list<int> sizes, QIcon::Mode mode)
{
    for (const int size : sizes) {
        const QResource pixels(QStringLiteral(":/icons/%1-%2.argb32").arg(name).arg(size));
        if (pixels.compressionAlgorithm() != QResource::NoCompression || pixels.size() != qint64(size) * size * 4)
            continue;
        const QImage image(pixels.data(), size, size, QImage::Format_ARGB32_Premultiplied);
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
    // Made once and shared through the application, which holds it for
    // every window; a second application (in a test) makes it again.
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
