#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTest>

class tst_pictures : public QObject
{
    Q_OBJECT

private slots:
    void toolBarPicturesDrawOnSixteenPixels_data();
    void toolBarPicturesDrawOnSixteenPixels();
    void applicationIconIsABookOnATransparentGround();
};

namespace {
QImage render(const QString &file, int size)
{
    QSvgRenderer svg(file);
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    if (!svg.isValid())
        return {};
    QPainter painter(&image);
    svg.render(&painter);
    return image;
}
} // namespace

void tst_pictures::toolBarPicturesDrawOnSixteenPixels_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"save", "open", "new", "print", "copy", "cut", "paste"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_pictures::toolBarPicturesDrawOnSixteenPixels()
{
    QFETCH(QString, name);
    const QImage normal = render(QStringLiteral(":/icons/%1.svg").arg(name), 16);
    const QImage disabled = render(QStringLiteral(":/icons/%1-disabled.svg").arg(name), 16);
    QVERIFY(!normal.isNull());
    QVERIFY(!disabled.isNull());

    int inked = 0;
    bool coloured = false;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QColor n = normal.pixelColor(x, y);
            const QColor d = disabled.pixelColor(x, y);
            // Crisp: every pixel fully drawn or fully clear.
            QVERIFY2(n.alpha() == 0 || n.alpha() == 255, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            // The disabled twin has the same shape, in greys and white.
            QCOMPARE(d.alpha(), n.alpha());
            QVERIFY2(d.red() == d.green() && d.green() == d.blue(), qPrintable(d.name()));
            inked += n.alpha() != 0;
            coloured |= n.alpha() != 0 && !(n.red() == n.green() && n.green() == n.blue());
        }
    }
    QVERIFY2(inked > 40, "too little drawn to read");
    QVERIFY(coloured);
    // The toolkit's icon path (the SVG plugin) draws it too.
    QVERIFY(!QIcon(QStringLiteral(":/icons/%1.svg").arg(name)).pixmap(16, 16).isNull());
}

void tst_pictures::applicationIconIsABookOnATransparentGround()
{
    const QImage icon = render(QStringLiteral(":/icons/onotepad.svg"), 32);
    QVERIFY(!icon.isNull());
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
        QCOMPARE(icon.pixelColor(corner).alpha(), 0);
    // White pages left and right of the fold.
    QCOMPARE(icon.pixelColor(8, 16), QColor(Qt::white));
    QCOMPARE(icon.pixelColor(23, 16), QColor(Qt::white));
    QVERIFY(!QIcon(QStringLiteral(":/icons/onotepad.svg")).pixmap(32, 32).isNull());
}

QTEST_MAIN(tst_pictures)
#include "tst_pictures.moc"
