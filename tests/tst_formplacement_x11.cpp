/*
 * Checks saving and restoring of a window's place where the X server and a window manager have
 * their say, so most results arrive as events and are waited for. saveAfter() shows a form, lets
 * the test arrange it, saves and returns the frame; the test then restores a second form from the
 * same m_ini and compares. The order of the slots matters: once startWindowManager() has run, the
 * window manager stays until cleanupTestCase(), so the bare tests have to come before the framed
 * ones. The last tests leave the stored file aside and act on a live window from outside, by mouse
 * drags, a direct X resize and a close request.
 */
#include "formplacement.h"
#include "placementfixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>

#include "programwindow.h"

#include <X11/Xatom.h>

namespace {

// Zero on all four sides is read as "not framed yet"; a frame with a single side wider than zero
// already counts.
bool isNull(const QMargins &margins)
{
    return margins.left() == 0 && margins.top() == 0 && margins.right() == 0 && margins.bottom() == 0;
}

// right() and bottom() are inclusive in both rectangles, so the differences are exact. A frame
// (100, 80, 410 × 330) around a client area (105, 105, 400 × 300) gives 5 left, 25 top, 509 - 504
// = 5 right and 409 - 404 = 5 bottom.
QMargins frameMargins(const QWidget *form)
{
    const QRect frame = form->frameGeometry();
    const QRect client = form->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

} // namespace

/// Placement on a real X server: first bare (frame and client are one), then under a window manager that
/// frames, maximises and iconifies windows (openbox, when installed).
class tst_FormPlacementX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // Qt Test runs the slots in the order declared, so a new test that needs the bare server
    // belongs in this group.
    void bareRoundTrip_data();
    void bareRoundTrip();
    void bareMinimizedShowsNormalFirst();

    void framedRoundTrip_data();
    void framedRoundTrip();
    void framedFitFrame_data();
    void framedFitFrame();
    void framedMaximizedRoundTrip();
    void framedMinimized();
    void framedTitleBarDragsStick();
    void framedCloseRightAfterResize();

private:
    bool windowManagerRunning() const;
    bool isFramed(WId window) const;
    void startWindowManager();
    // Saves one form's placement to m_ini and returns its outer frame from just before the save.
    QRect saveAfter(const std::function<void(QWidget *)> &arrange);

    // Set once in initTestCase() and shared by the direct Xlib calls; nothing in this class closes
    // it.
    Display *m_display = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_ini;
    // One process serves all the framed tests; the first of them starts it.
    QProcess m_windowManager;
};

void tst_FormPlacementX11::initTestCase()
{
    m_display = x11Display();
    // Skipping or failing in initTestCase() keeps the other tests from running, so they can rely
    // on m_display being set.
    if (!m_display)
        QSKIP("needs an X11 display");
    QVERIFY2(!windowManagerRunning(), "the bare tests need a server without a window manager");
}

void tst_FormPlacementX11::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_ini = m_dir->filePath(QStringLiteral("citymap.INI"));
}

void tst_FormPlacementX11::cleanupTestCase()
{
    // Stays NotRunning when no framed test got as far as starting the window manager.
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        // -1 waits without a time limit, so the process has ended before its QProcess is
        // destroyed.
        m_windowManager.waitForFinished(-1);
    }
}

// Window managers that follow the EWMH convention put this property on the root window, holding
// the id of one window.
bool tst_FormPlacementX11::windowManagerRunning() const
{
    const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // The call also reports Success for a property that does not exist or has another type; the
    // item count of 1 tells that one window id was really read.
    const bool found = XGetWindowProperty(m_display, DefaultRootWindow(m_display), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
                       items == 1;
    if (data)
        XFree(data);
    return found;
}

// A window manager that frames a window moves it into a window of its own, so its parent is then
// no longer the root. A failed query counts as not framed.
bool tst_FormPlacementX11::isFramed(WId window) const
{
    Window root = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, Window(window), &root, &parent, &children, &count))
        return false;
    // Xlib allocates the list, which is null without children, and leaves freeing it to the
    // caller. It is not needed here: the parent is what counts.
    if (children)
        XFree(children);
    return parent != root;
}

// Does nothing when a window manager is already there, so each framed test can call it first.
void tst_FormPlacementX11::startWindowManager()
{
    if (windowManagerRunning())
        return;
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty())
        QSKIP("no window manager installed (openbox)");
    m_windowManager.start(openbox, {QStringLiteral("--sm-disable")});
    QVERIFY(m_windowManager.waitForStarted(-1));
    // waitForStarted() tells that the process exists; the property on the root window tells that
    // it has taken over the server.
    QTRY_VERIFY_WITH_TIMEOUT(windowManagerRunning(), 20000);
    // Ready once it frames a window. A window mapped while it is still starting can stay unmanaged, so
    // probe with fresh windows.
    bool framed = false;
    // Up to five probes of five seconds each. A probe is destroyed at the end of its pass, so one
    // that was left unmanaged does not spoil the next try.
    for (int attempt = 0; attempt < 5 && !framed; ++attempt) {
        QWidget probe;
        probe.setGeometry(10, 10, 100, 100);
        probe.show();
        framed = QTest::qWaitFor([&] { return probe.windowHandle()->isExposed() && isFramed(probe.winId()); },
                                 5000);
    }
    QVERIFY2(framed, "the window manager frames no window");
}

// Form and placement are gone on return, so the caller can build a second pair on the same file.
QRect tst_FormPlacementX11::saveAfter(const std::function<void(QWidget *)> &arrange)
{
    auto form = makeForm();
    FormPlacement placement(form.get(), m_ini);
    showAndWait(form.get());
    arrange(form.get());
    // Read before saving, as the value the stored placement is compared with.
    const QRect frame = form->frameGeometry();
    placement.saveAtClose();
    return frame;
}

void tst_FormPlacementX11::bareRoundTrip_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("inside the screen") << QRect(100, 80, 400, 300);
    QTest::newRow("over the top left corner") << QRect(-50, -30, 500, 400);
}

void tst_FormPlacementX11::bareRoundTrip()
{
    QFETCH(QRect, geometry);
    const QRect saved = saveAfter([&](QWidget *form) {
        form->setGeometry(geometry);
        QTRY_COMPARE(form->geometry(), geometry);
    });
    // A failed check inside the callback returns from the callback alone and saveAfter() carries
    // on, so the test has to stop itself here.
    if (QTest::currentTestFailed())
        return;
    // Without a window manager there is no frame around the client area, so both rectangles are
    // the same.
    QCOMPARE(saved, geometry);

    auto form = makeForm();
    FormPlacement placement(form.get(), m_ini);
    placement.restore();
    showAndWait(form.get());
    QTRY_COMPARE(form->frameGeometry(), saved);
    QCOMPARE(form->geometry(), saved);
}

void tst_FormPlacementX11::bareMinimizedShowsNormalFirst()
{
    saveAfter([](QWidget *form) { form->setGeometry(100, 80, 400, 300); });
    if (QTest::currentTestFailed())
        return;
    // The save wrote ShowCmd=1; changing it to 2 makes the stored form a minimized one without
    // having to minimize a window on the bare server.
    writeFile(m_ini, readFile(m_ini).replace("ShowCmd=1", "ShowCmd=2"));

    auto form = makeForm();
    FormPlacement placement(form.get(), m_ini);
    placement.restore();
    form->show();
    // Checked straight after show(), before events are processed: the minimizing must not have
    // happened yet.
    QCOMPARE(form->windowState(), Qt::WindowNoState);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_VERIFY(form->windowState() & Qt::WindowMinimized);
    // Being minimized must not disturb the place restored from the file.
    QCOMPARE(form->frameGeometry(), QRect(100, 80, 400, 300));
}

void tst_FormPlacementX11::framedRoundTrip_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("inside the screen") << QRect(100, 80, 400, 300);
    QTest::newRow("elsewhere, larger") << QRect(300, 200, 700, 500);
}

void tst_FormPlacementX11::framedRoundTrip()
{
    startWindowManager();
    QFETCH(QRect, geometry);
    QMargins margins;
    const QRect saved = saveAfter([&](QWidget *form) {
        // Until the frame is there, frame and client area coincide and the margins taken below
        // would be zero.
        QTRY_VERIFY(!isNull(frameMargins(form)));
        form->move(geometry.topLeft());
        form->resize(geometry.size());
        QTRY_COMPARE(form->frameGeometry().topLeft(), geometry.topLeft());
        QTRY_COMPARE(form->geometry().size(), geometry.size());
        margins = frameMargins(form);
    });
    if (QTest::currentTestFailed())
        return;
    // move() sets the frame's corner and resize() the client size, so the frame is larger by the
    // margins: 400 × 300 with 5 left, right and below and 25 on top makes 410 × 330.
    QCOMPARE(saved, QRect(geometry.topLeft(), geometry.size().grownBy(margins)));

    auto form = makeForm();
    FormPlacement placement(form.get(), m_ini);
    placement.restore();
    showAndWait(form.get());
    QTRY_COMPARE(form->frameGeometry(), saved);
    // With frame and margins both equal, the client area has its old size as well.
    QCOMPARE(frameMargins(form.get()), margins);
}

void tst_FormPlacementX11::framedFitFrame_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("the window's default") << QRect(212, 124, 657, 525) << QRect(212, 124, 657, 525);
    QTest::newRow("elsewhere, smaller") << QRect(40, 30, 300, 200) << QRect(40, 30, 300, 200);
    // The screen is 1280 × 1024 and the window manager keeps no part of it.
    QTest::newRow("wider than the screen") << QRect(500, 100, 1400, 500) << QRect(0, 100, 1280, 500);
    // Both directions are cut, 1600 to 1280 and 1300 to 1024, which leaves no corner but 0, 0. In
    // the row above the height fits, so the top stays at 100.
    QTest::newRow("larger than the screen") << QRect(100, 80, 1600, 1300) << QRect(0, 0, 1280, 1024);
}

// A form without a stored placement gets its outer frame, not its client area, at the place and size
// asked for, once the window manager has framed it.
void tst_FormPlacementX11::framedFitFrame()
{
    startWindowManager();
    QFETCH(QRect, frame);
    QFETCH(QRect, expected);
    auto form = makeForm();
    FormPlacement placement(form.get(), m_ini);
    // There is no file yet, so restore() leaves the form's geometry to the fitFrame() call after
    // it.
    placement.restore();
    placement.fitFrame(frame);
    showAndWait(form.get());
    // Waited for first: before framing, the bare client area could match the expected rectangle
    // and let the next check pass too early.
    QTRY_VERIFY(!isNull(frameMargins(form.get())));
    QTRY_COMPARE(form->frameGeometry(), expected);
    QCOMPARE(form->geometry().size(), expected.size().shrunkBy(frameMargins(form.get())));
}

void tst_FormPlacementX11::framedMaximizedRoundTrip()
{
    startWindowManager();
    QRect normalFrame;
    saveAfter([&](QWidget *form) {
        form->move(120, 90);
        form->resize(420, 310);
        QTRY_COMPARE(form->geometry().size(), QSize(420, 310));
        QTRY_COMPARE(form->frameGeometry().topLeft(), QPoint(120, 90));
        // Has to be taken before maximizing, since frameGeometry() follows the window.
        normalFrame = form->frameGeometry();
        form->showMaximized();
        QTRY_VERIFY(form->windowState() & Qt::WindowMaximized);
        // The state flag can change before the new size arrives. 1000 lies well above the normal
        // width of 420 and below the screen's 1280.
        QTRY_VERIFY(form->geometry().width() > 1000);
    });
    if (QTest::currentTestFailed())
        return;

    auto form = makeForm();
    FormPlacement placement(form.get(), m_ini);
    placement.restore();
    showAndWait(form.get());
    QTRY_VERIFY(form->windowState() & Qt::WindowMaximized);
    QTRY_VERIFY(form->geometry().width() > 1000);
    form->showNormal();
    QTRY_COMPARE(form->frameGeometry(), normalFrame);
}

void tst_FormPlacementX11::framedMinimized()
{
    startWindowManager();
    QRect normalFrame;
    saveAfter([&](QWidget *form) {
        form->move(150, 100);
        QTRY_COMPARE(form->frameGeometry().topLeft(), QPoint(150, 100));
        normalFrame = form->frameGeometry();
        form->showMinimized();
        QTRY_VERIFY(form->windowState() & Qt::WindowMinimized);
    });
    if (QTest::currentTestFailed())
        return;
    // 2 is the command stored for a form that is minimized when it is saved.
    QVERIFY(readFile(m_ini).contains("\r\nShowCmd=2\r\n"));

    auto form = makeForm();
    FormPlacement placement(form.get(), m_ini);
    placement.restore();
    showAndWait(form.get());
    QTRY_VERIFY(form->windowState() & Qt::WindowMinimized);
    // The flag alone could be set while the window is still on screen; not being exposed shows
    // that it is really iconified.
    QTRY_VERIFY(!form->windowHandle()->isExposed());
    form->showNormal();
    QTRY_COMPARE(form->frameGeometry(), normalFrame);
}

/// Restores `form` through `placement` with no saved frame, fits it to the default frame and shows it;
/// whether the window manager then has its frame there.
static bool shownFramedAtDefault(QWidget *form, FormPlacement &placement)
{
    placement.restore();
    placement.fitFrame(DefaultGeometry);
    showAndWait(form);
    // Returns false after qWaitFor()'s default time instead of failing, so the caller can put it
    // into its own QVERIFY.
    return QTest::qWaitFor([form] { return form->frameGeometry() == DefaultGeometry; });
}

// Right after the start the user drags the window by its title bar, twice; each place sticks, also once
// the window manager and the program have handled everything the drags set off.
void tst_FormPlacementX11::framedTitleBarDragsStick()
{
    startWindowManager();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is needed");
    auto form = makeForm();
    FormPlacement placement(form.get(), m_ini);
    QVERIFY(shownFramedAtDefault(form.get(), placement));
    // Half the top margin is the height of the title bar's middle, where the mouse takes hold.
    const int titleY = frameMargins(form.get()).top() / 2;
    QVERIFY(titleY > 0);

    QPoint frameAt = DefaultGeometry.topLeft();
    // The steps add up: the window ends 150 - 80 = 70 right and 90 + 120 = 210 below its start.
    for (const QPoint step : {QPoint(150, 90), QPoint(-80, 120)}) {
        // Worked out from where the last drag should have left the frame, so a window that had
        // jumped back would not be gripped in the right place.
        const QPoint grip = frameAt + QPoint(200, titleY);
        // Followed as the X server has it: the form hears of the move only as the events come in.
        const QString id = QString::number(form->winId());
        // Only the difference to this starting point is compared during the drag, so it does not
        // matter which corner is reported as long as it is the same one.
        const QPoint from = ProgramWindow::geometryOf(id).topLeft();
        QVERIFY(ProgramWindow::drag(grip, step, [&](QPoint offset) {
            return ProgramWindow::geometryOf(id).topLeft() == from + offset;
        }));
        frameAt += step;
        QTRY_COMPARE(form->frameGeometry(), QRect(frameAt, DefaultGeometry.size()));
    }
    // Everything the drags set off, in the server and in the program, is through.
    for (int round = 0; round < 3; ++round) {
        // XSync() waits until the server has handled the requests sent so far; False keeps the
        // events that came in, for processEvents() to deliver. Handling them can send new
        // requests, hence several rounds.
        XSync(m_display, False);
        QCoreApplication::processEvents();
    }
    // Compared without waiting: a window moved back late would show here.
    QCOMPARE(form->frameGeometry(), QRect(frameAt, DefaultGeometry.size()));
}

// What the title bar's close button sends reaches the window however it was resized just before.
void tst_FormPlacementX11::framedCloseRightAfterResize()
{
    startWindowManager();
    // The outcome depends on timing, so it is tried twelve times, with widths from 700 down to 689
    // to make each run resize to a different size.
    for (int run = 0; run < 12; ++run) {
        auto form = makeForm();
        FormPlacement placement(form.get(), m_ini);
        QVERIFY(shownFramedAtDefault(form.get(), placement));
        // Goes to the X server directly, past Qt, so the form learns of its new size from events,
        // as it does when the user resizes it.
        XResizeWindow(m_display, Window(form->winId()), 700 - run, 600);
        // Sends the request out of Xlib's buffer, where it could otherwise wait.
        XFlush(m_display);
        QTRY_COMPARE(form->geometry().size(), QSize(700 - run, 600));
        // Follows as soon as the form knows its new size, so the request meets whatever the resize
        // is still setting off.
        ProgramWindow::askToClose(QString::number(form->winId()));
        QTRY_VERIFY2(!form->isVisible(), qPrintable(QStringLiteral("run %1").arg(run)));
    }
}

QTEST_MAIN(tst_FormPlacementX11)
#include "tst_formplacement_x11.moc"
