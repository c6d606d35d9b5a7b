// Renders SVG pictures when the program is built, so that the program shows
// its pictures without the SVG engine (a library, two plugins and a parse per
// picture) or even a PNG decoder while it starts. Each picture is drawn as
// the toolkit's SVG icon engine draws it: on a transparent square, scaled to
// fit. The output is the image's pixels as they lie in memory (premultiplied
// ARGB, 32 bits a pixel in this machine's byte order, rows top to bottom,
// nothing else), ready to be shown from the program's resources as they are.
//   onotepad_render_pictures IN.svg OUT SIZE [IN.svg OUT SIZE ...]

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 4 || (argc - 1) % 3 != 0) {
        std::fprintf(stderr, "usage: %s IN.svg OUT SIZE [IN.svg OUT SIZE ...]\n", argv[0]);
        return 2;
    }
    for (int i = 1; i + 2 < argc; i += 3) {
        bool ok = false;
        const int size = QByteArray(argv[i + 2]).toInt(&ok);
        QSvgRenderer svg(QString::fromLocal8Bit(argv[i]));
        if (!ok || size <= 0 || !svg.isValid()) {
            std::fprintf(stderr, "cannot render %s at %s\n", argv[i], argv[i + 2]);
            return 1;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        svg.render(&painter);
        painter.end();
        QFile out(QString::fromLocal8Bit(argv[i + 1]));
        const qint64 bytes = qint64(image.bytesPerLine()) * image.height();
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(reinterpret_cast<const char *>(image.constBits()), bytes) != bytes || !out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
