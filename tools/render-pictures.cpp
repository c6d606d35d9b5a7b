// Renders SVG pictures to PNG when the program is built, so that the program
// shows its pictures without loading the SVG engine (a library, two plugins
// and a parse per picture) while it starts. Each picture is drawn as the
// toolkit's SVG icon engine draws it: on a transparent square, scaled to fit.
//   onotepad_render_pictures IN.svg OUT.png SIZE [IN.svg OUT.png SIZE ...]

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
        std::fprintf(stderr, "usage: %s IN.svg OUT.png SIZE [IN.svg OUT.png SIZE ...]\n", argv[0]);
        return 2;
    }
    for (int i = 1; i + 2 < argc; i += 3) {
        const QString in = QString::fromLocal8Bit(argv[i]);
        const QString out = QString::fromLocal8Bit(argv[i + 1]);
        bool ok = false;
        const int size = QByteArray(argv[i + 2]).toInt(&ok);
        QSvgRenderer svg(in);
        if (!ok || size <= 0 || !svg.isValid()) {
            std::fprintf(stderr, "cannot render %s at %s\n", argv[i], argv[i + 2]);
            return 1;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        svg.render(&painter);
        painter.end();
        if (!image.save(out, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
