/*
 * Checks the info window and the main form's menu item that opens it. Each case gets a fresh Tinfo
 * in init(), and the global info pointer must refer to it until cleanup() destroys it. Cases that
 * need a live window hand a callback to showModal(), which runs it from a timer inside the real
 * modal loop and returns the loop's result. The last two cases also build a TMainForm, with a
 * ScriptedModal in place of the real modal service.
 */
#include "Unit1.h"
#include "edit.h"
#include "platform/memo.h"
#include "platform/modal.h"
#include "platform/application.h"
#include "platform/speedbutton.h"
#include "formfixture.h"
#include "scriptedmodal.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

class tst_Info : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowHasItsDesignedValues();
    void labelsHaveTheirDesignedValues_data();
    void labelsHaveTheirDesignedValues();
    void fontsResolveToInstalledLookAlikes_data();
    void fontsResolveToInstalledLookAlikes();
    void okHasTheFocusWhenShown();
    void closingKeys_data();
    void closingKeys();
    void reopensWhereItWasLeft();
    void infoMenuItemShowsTheInfoWindowModally();
    void controlsHaveAccessibleNames();

private:
    /** Shows the window through the real modal loop, runs @p whileShown inside it. */
    int showModal(const std::function<void()> &whileShown);

    // Owns the window. The global info points at the same object without owning it.
    std::unique_ptr<Tinfo> m_info;
};

void tst_Info::initTestCase()
{
    // Runs once, before the first init(), so the application is prepared before a window is built.
    platform::prepareApplication(*qApp);
}

void tst_Info::init()
{
    m_info = std::make_unique<Tinfo>();
}

void tst_Info::cleanup()
{
    // The window has to go first: the checks below expect a cleared global pointer and no window
    // left over.
    m_info.reset();
    QVERIFY(!info);
    FormFixture::verifyNoWindowLeft();
}

int tst_Info::showModal(const std::function<void()> &whileShown)
{
    // The zero timer cannot fire until an event loop runs, so the callback starts inside the loop
    // entered below. A failed QVERIFY in whileShown returns from that callback alone, so the
    // visibility check still runs and the loop ends with -1 instead of hanging.
    bool ran = false;
    QTimer::singleShot(0, m_info.get(), [&] {
        ran = true;
        whileShown();
        // A case that left the window open ends the loop here.
        if (m_info->isVisible())
            m_info->done(-1);
    });
    const int result = platform::modal().showModal(*m_info);
    // qFatal() aborts, so a late timer can never write to ran, which lives in this stack frame.
    if (!ran)
        qFatal("the modal loop ended before the test ran in it");
    return result;
}

// The expected client size follows from the outer one: 234 - 2 * 4 = 226 wide, and 254 - 2 * 4 -
// 19 = 227 high, where 19 is the caption.
void tst_Info::windowHasItsDesignedValues()
{
    QCOMPARE(info, m_info.get());
    QCOMPARE(m_info->objectName(), QStringLiteral("info"));
    QCOMPARE(m_info->windowTitle(), QStringLiteral("Info"));
    QVERIFY(!m_info->isVisible());
    QCOMPARE(m_info->pos(), QPoint(503, 146));
    // The client area of a 234 by 254 window with its 4-pixel border and caption.
    QCOMPARE(m_info->size(), QSize(226, 227));
    QVERIFY(m_info->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(m_info->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(!m_info->windowIcon().isNull());

    QPushButton *ok = m_info->Button1;
    QCOMPARE(ok->objectName(), QStringLiteral("Button1"));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(ok->geometry(), QRect(72, 184, 75, 25));
    QVERIFY(!ok->isDefault());
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.1.3.2"));
}

void tst_Info::labelsHaveTheirDesignedValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("top");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");

    QTest::newRow("name") << "ime1" << 16 << "Ombri's Notepad" << QColor(128, 0, 0);
    QTest::newRow("version") << "Label1" << 46 << "Version v1.01" << QColor(0, 0, 128);
    // An empty text here means that the wording is not compared; the label must still show
    // something.
    QTest::newRow("credit line") << "Label2" << 76 << QString() << QColor(0, 0, 128);
    QTest::newRow("web address") << "Label3" << 106 << QString() << QColor(Qt::white);
    QTest::newRow("e-mail address") << "Label4" << 136 << QString() << QColor(Qt::white);
}

void tst_Info::labelsHaveTheirDesignedValues()
{
    QFETCH(QString, name);
    QFETCH(int, top);
    QFETCH(QString, text);
    QFETCH(QColor, color);

    auto *label = m_info->findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->pos(), QPoint(24, top));
    if (!text.isEmpty())
        QCOMPARE(label->text(), text);
    QVERIFY(!label->text().isEmpty());
    QCOMPARE(label->palette().color(QPalette::WindowText), color);
    // font() gives the family that was asked for, even when another one is drawn. The substitution
    // has its own test below.
    QCOMPARE(label->font().family(), QStringLiteral("Comic Sans MS"));
    QCOMPARE(label->font().pointSize(), 12);
    QVERIFY(!label->font().bold());
    // Sized to its text, and the whole text inside the window.
    QCOMPARE(label->size(), label->sizeHint());
    QVERIFY2(label->geometry().right() < m_info->width(), qPrintable(label->text()));
}

void tst_Info::fontsResolveToInstalledLookAlikes_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("resolved");

    QTest::newRow("Comic Sans MS") << "Comic Sans MS" << "Comic Neue";
    QTest::newRow("Arial") << "Arial" << "Liberation Sans";
    QTest::newRow("Arial Black") << "Arial Black" << "DejaVu Sans";
    QTest::newRow("MS Sans Serif") << "MS Sans Serif" << "Liberation Sans";
}

void tst_Info::fontsResolveToInstalledLookAlikes()
{
    QFETCH(QString, asked);
    QFETCH(QString, resolved);
    // QFontInfo reports the family the system really picked, so this passes only where the
    // look-alike fonts are installed.
    QCOMPARE(QFontInfo(QFont(asked, 12)).family(), resolved);
}

void tst_Info::okHasTheFocusWhenShown()
{
    showModal([this] {
        // Activation arrives through the event loop, so wait for it before asking which widget has
        // the focus.
        QTRY_VERIFY(m_info->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), m_info->Button1);
        // Tab has to lead back to the same button, as the window offers no other tab stop.
        QTest::keyClick(m_info->Button1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_info->Button1);
    });
}

void tst_Info::closingKeys_data()
{
    QTest::addColumn<std::function<void(Tinfo *)>>("act");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("result");

    using Act = std::function<void(Tinfo *)>;
    // Captures k by value because the row outlives this function. The focus widget is looked up
    // when the act runs, since no window is shown while the rows are built.
    const auto key = [](Qt::Key k) {
        return Act([k](Tinfo *) { QTest::keyClick(QApplication::focusWidget(), k); });
    };
    QTest::newRow("click on OK") << Act([](Tinfo *w) { QTest::mouseClick(w->Button1, Qt::LeftButton); }) << true
                                 << int(QDialog::Accepted);
    QTest::newRow("Enter") << key(Qt::Key_Return) << true << int(QDialog::Accepted);
    QTest::newRow("keypad Enter") << key(Qt::Key_Enter) << true << int(QDialog::Accepted);
    QTest::newRow("space bar") << key(Qt::Key_Space) << true << int(QDialog::Accepted);
    QTest::newRow("title bar close") << Act([](Tinfo *w) { w->close(); }) << true << int(QDialog::Rejected);
    // Esc leaves the window open, so showModal() ends the loop with its own -1, which differs from
    // both Rejected (0) and Accepted (1).
    QTest::newRow("Esc") << key(Qt::Key_Escape) << false << -1;
}

void tst_Info::closingKeys()
{
    QFETCH(std::function<void(Tinfo *)>, act);
    QFETCH(bool, closes);
    QFETCH(int, result);

    bool stillShown = false;
    const int r = showModal([&] {
        QTRY_VERIFY(m_info->isActiveWindow());
        act(m_info.get());
        // Has to be read before the callback returns: showModal() then closes a window that is
        // still open, and the Esc row would look like a close.
        stillShown = m_info->isVisible();
    });
    QCOMPARE(stillShown, !closes);
    QCOMPARE(r, result);
    QVERIFY(!m_info->isVisible());
    // Hidden, not destroyed.
    QCOMPARE(info, m_info.get());
}

void tst_Info::reopensWhereItWasLeft()
{
    showModal([this] {
        QCOMPARE(m_info->pos(), QPoint(503, 146));
        m_info->move(321, 222);
        m_info->resize(300, 280);
        QTest::mouseClick(m_info->Button1, Qt::LeftButton);
    });
    // Filled inside the second loop, while the window is visible, so a placement applied on
    // showing would be noticed.
    QPoint seen;
    QSize size;
    showModal([&] {
        seen = m_info->pos();
        size = m_info->size();
        m_info->close();
    });
    QCOMPARE(seen, QPoint(321, 222));
    QCOMPARE(size, QSize(300, 280));
}

void tst_Info::infoMenuItemShowsTheInfoWindowModally()
{
    // An empty current folder keeps relative file names away from the real working folder. The
    // form lives in the inner block, so it is gone before the old folder is restored.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    ScriptedModal modal;
    {
        TMainForm form;
        QDialog *shown = nullptr;
        // Stands in for the modal loop: it records which dialog was passed and returns at once.
        // The address must be that of m_info, which shows that the menu item uses the existing
        // window and makes no second one.
        modal.modalAnswers.append([&](QDialog &d) {
            shown = &d;
            return int(QDialog::Accepted);
        });
        form.HelpAbout->trigger();
        QCOMPARE(modal.modalShown, 1);
        QCOMPARE(shown, m_info.get());
    }
    QDir::setCurrent(before);
}

void tst_Info::controlsHaveAccessibleNames()
{
    ScriptedModal modal; // the start-up report of a missing settings file
    TMainForm form;
    // Yields an empty string when there is no accessible interface, so a missing interface fails
    // the name comparisons below instead of crashing.
    const auto name = [](QObject *o) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(o);
        return a ? a->text(QAccessible::Name) : QString();
    };
    const auto buttons = form.findChildren<platform::SpeedButton *>();
    // Checked before the loop, which would pass without comparing anything if no button were
    // found.
    QCOMPARE(buttons.size(), 8);
    for (platform::SpeedButton *b : buttons)
        QCOMPARE(name(b), b->toolTip());
    // The editor, read where its focus is, has no name: its role says what it is.
    QVERIFY(name(form.Memo->focusProxy()).isEmpty());
    QCOMPARE(QAccessible::queryAccessibleInterface(form.Memo->focusProxy())->role(), QAccessible::EditableText);
    QVERIFY(!name(form.StatusBar).isEmpty());
    QCOMPARE(name(m_info->Button1), QStringLiteral("OK"));
    QCOMPARE(name(m_info.get()), QStringLiteral("Info"));
}

// QTEST_MAIN creates the QApplication before the slots run, so qApp is valid in initTestCase().
// The moc include is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_Info)
#include "tst_info.moc"
