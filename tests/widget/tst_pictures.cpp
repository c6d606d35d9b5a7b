/*
 * Checks the pictures that the platform layer hands out: tool bar icons, the application icon and
 * the extension buttons of menu and tool bars. Icons are turned into plain images at one device
 * pixel per pixel, then examined pixel by pixel or compared with the SVG drawings from the source
 * tree, rendered during the test. The table-driven tests take their cases from the matching _data
 * slot. Only the extension button test changes the application itself, by preparing it for the
 * program's style before it builds a window.
 */
#include "platform/pictures.h"
#include "platform/application.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QSvgRenderer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <utility>

class tst_Pictures : public QObject
{
    Q_OBJECT

private slots:
    void toolBarPicturesDrawOnSixteenPixels_data();
    void toolBarPicturesDrawOnSixteenPixels();
    void picturesAreTheirDrawingsRendered_data();
    void picturesAreTheirDrawingsRendered();
    void applicationIconIsABookOnATransparentGround();
    void extensionButtonsShowTheStylesPicture_data();
    void extensionButtonsShowTheStylesPicture();
};

namespace {
/** The drawing in the source tree, rendered now. */
QImage renderDrawing(const QString &name, int size)
{
    // The path is looked up relative to this source file. A drawing that isn't found makes the
    // renderer invalid and the result a null image, which callers must check before comparing.
    const QString file = QFINDTESTDATA(QStringLiteral("../resources/icons/%1.svg").arg(name));
    QSvgRenderer svg(file);
    if (!svg.isValid())
        return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without the fill the ground around the drawing would
    // differ from run to run.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    return image;
}

// The ratio of 1.0 makes the size count real pixels whatever the screen. The conversion matches
// the format of renderDrawing(), because images of different formats don't compare equal.
QImage shown(const QIcon &icon, QSize size, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(size, 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage shown(const QIcon &icon, int size, QIcon::Mode mode = QIcon::Normal)
{
    return shown(icon, QSize(size, size), mode);
}

} // namespace

void tst_Pictures::toolBarPicturesDrawOnSixteenPixels_data()
{
    QTest::addColumn<QString>("name");
    // The same names are listed again in picturesAreTheirDrawingsRendered_data(); a new picture
    // has to be added to both.
    for (const char *name : {"save", "open", "new", "print", "copy", "cut", "paste"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_Pictures::toolBarPicturesDrawOnSixteenPixels()
{
    QFETCH(QString, name);
    const QIcon picture = platform::toolBarPicture(name);
    const QImage normal = shown(picture, 16);
    const QImage disabled = shown(picture, 16, QIcon::Disabled);
    QCOMPARE(normal.size(), QSize(16, 16));
    QCOMPARE(disabled.size(), QSize(16, 16));

    int inked = 0;
    bool coloured = false;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Fully clear pixels read as black with alpha 0, so they pass the grey check below as
            // well.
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
    // More than 40 of the 256 pixels must be drawn, so an empty or nearly empty picture can't pass
    // on its crisp edges alone.
    QVERIFY2(inked > 40, "too little drawn to read");
    QVERIFY(coloured);
}

void tst_Pictures::picturesAreTheirDrawingsRendered_data()
{
    QTest::addColumn<QIcon>("icon");
    QTest::addColumn<QString>("drawing");
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::addColumn<QList<int>>("sizes");
    for (const char *name : {"save", "open", "new", "print", "copy", "cut", "paste"}) {
        const QString n = QString::fromLatin1(name);
        const QIcon icon = platform::toolBarPicture(n);
        // As a button draws it (20 pixels, 16 latched down), at 1 and 2 to a pixel.
        QTest::addRow("%s", name) << icon << n << QIcon::Normal << QList<int>{16, 20, 32, 40};
        // The disabled state has a drawing of its own, so "save" in this mode is compared with
        // save-disabled.svg and not with a greyed copy of save.svg.
        QTest::addRow("%s disabled", name) << icon << n + QStringLiteral("-disabled") << QIcon::Disabled
                                           << QList<int>{16, 20, 32, 40};
    }
    // The sizes the window's icon property on X is given.
    QTest::newRow("application") << platform::applicationIcon() << QStringLiteral("onotepad") << QIcon::Normal
                                 << QList<int>{16, 32, 64, 128};
}

// Each size must equal its drawing exactly, and availableSizes() must list just these sizes in
// this order, so the table has to be kept ascending as the icon gives them. The last check asks
// for a rectangle one pixel wider than the largest size, such as 41 by 40, and expects the
// 40-pixel square.
void tst_Pictures::picturesAreTheirDrawingsRendered()
{
    QFETCH(QIcon, icon);
    QFETCH(QString, drawing);
    QFETCH(QIcon::Mode, mode);
    QFETCH(QList<int>, sizes);
    QList<QSize> available;
    for (const int size : sizes) {
        available.append(QSize(size, size));
        const QImage expected = renderDrawing(drawing, size);
        QVERIFY(!expected.isNull());
        QCOMPARE(shown(icon, size, mode), expected);
    }
    QCOMPARE(icon.availableSizes(mode), available);
    // Asked for a size between renders (a screen scaled by 1.5), a picture
    // still fills it.
    const QImage between = shown(icon, sizes.first() * 3 / 2, mode);
    // The first size is 16 in every row, so this request is for 24 pixels, a size that no row
    // lists.
    QCOMPARE(between.size(), QSize(sizes.first() * 3 / 2, sizes.first() * 3 / 2));
    QVERIFY(between != QImage(between.size(), between.format()));
    // A rectangle gets the square that fits it, as the SVG gave.
    QCOMPARE(shown(icon, QSize(sizes.last() + 1, sizes.last()), mode), renderDrawing(drawing, sizes.last()));
}

void tst_Pictures::applicationIconIsABookOnATransparentGround()
{
    const QImage icon = shown(platform::applicationIcon(), 32);
    QCOMPARE(icon.size(), QSize(32, 32));
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
        QCOMPARE(icon.pixelColor(corner).alpha(), 0);
    // White pages left and right of the fold.
    QCOMPARE(icon.pixelColor(8, 16), QColor(Qt::white));
    QCOMPARE(icon.pixelColor(23, 16), QColor(Qt::white));
}

void tst_Pictures::extensionButtonsShowTheStylesPicture_data()
{
    // For the menu bar this is the object name of the extension button itself; for the other rows
    // it names the tool bar that holds the button.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStyle::StandardPixmap>("picture");
    QTest::newRow("menu bar") << QStringLiteral("qt_menubar_ext_button") << QStyle::SP_ToolBarHorizontalExtensionButton;
    QTest::newRow("tool bar along the top") << QStringLiteral("top") << QStyle::SP_ToolBarHorizontalExtensionButton;
    QTest::newRow("tool bar down the side") << QStringLiteral("side") << QStyle::SP_ToolBarVerticalExtensionButton;
}

void tst_Pictures::extensionButtonsShowTheStylesPicture()
{
    QFETCH(QString, button);
    QFETCH(QStyle::StandardPixmap, picture);
    // The application's style fetches these pictures only when they are drawn.
    platform::prepareApplication(*qApp);
    // The pictures are expected from the base style, beneath the proxy, so the test needs the
    // application's style to be a QProxyStyle.
    const auto *style = qobject_cast<QProxyStyle *>(QApplication::style());
    QVERIFY(style);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"));
    for (const auto &[name, area] : {std::pair(QStringLiteral("top"), Qt::TopToolBarArea),
                                     std::pair(QStringLiteral("side"), Qt::LeftToolBarArea)}) {
        // Both bars are made for every row, and the window owns them. Their object names are what
        // the lookup below goes by.
        auto *bar = new QToolBar(&window);
        bar->setObjectName(name);
        window.addToolBar(area, bar);
    }
    const QToolButton *extension = nullptr;
    // No tool bar carries the menu bar button's name, so that row falls through to a search of the
    // whole window, which also reaches the button inside the menu bar.
    if (auto *bar = window.findChild<QToolBar *>(button, Qt::FindDirectChildrenOnly))
        extension = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    else
        extension = window.findChild<QToolButton *>(button);
    QVERIFY(extension);
    for (const int size : {16, 32}) {
        QCOMPARE(extension->icon().pixmap(size, size).toImage(),
                 style->baseStyle()->standardIcon(picture).pixmap(size, size).toImage());
    }
}

QTEST_MAIN(tst_Pictures)
#include "tst_pictures.moc"
