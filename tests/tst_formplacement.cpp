/*
 * Saves and restores a window's place through FormPlacement and compares the INI text and the
 * resulting geometry, on the 800 × 800 offscreen screen. A test typically builds a form, ties a
 * FormPlacement to it and to m_ini, calls restore() before the form is shown and saveAtClose()
 * after it. Round trips do this twice over one file: the first pair writes it and is destroyed,
 * the second reads it. Further tests feed hand-written, damaged or unwritable files and check both
 * the error text and that form and file are left as they were. The last two work on file names
 * alone and need no window.
 */
#include "citymaperror.h"
#include "formplacement.h"
#include "fullfilesystem.h"
#include "placementfixture.h"
#include "screenmetrics.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// The text with %PPI% and %SIZE% filled in for this screen.
QString expand(QString text)
{
    // On the 800 × 800 screen %SIZE% becomes 800x800, so NormPos(%SIZE%) turns into
    // NormPos(800x800). Both values are read from the running screen, since a file with another
    // resolution has its position ignored.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    text.replace(QStringLiteral("%PPI%"), QString::number(ScreenMetrics::devicePixelsPerInch()));
    text.replace(QStringLiteral("%SIZE%"), QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()));
    return text;
}

// Expands the placeholders but leaves a %1 in the keys alone, so a caller can still apply arg() to
// the result, as fileText() does.
QString section(const QString &keys)
{
    return expand(QStringLiteral("[TfMain]\r\n") + keys);
}

// Writes the right and bottom edges as the first pixel outside, unlike QRect::right() and
// bottom(), which are one less: (10, 20, 400 × 300) gives 10,20,410,320.
QString rect(const QRect &r)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(r.left())
        .arg(r.top())
        .arg(r.left() + r.width())
        .arg(r.top() + r.height());
}

// Records the form's window state at the moment it is shown.
class ShowStateSpy : public QObject
{
public:
    // Has to be created before the form is first shown, or the Show event is missed.
    explicit ShowStateSpy(QWidget *form) { form->installEventFilter(this); }
    std::optional<Qt::WindowStates> stateAtShow;

protected:
    // Runs before the form itself handles the event, so it sees the state the form has on entering
    // the show.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The optional is filled once: a later show, such as the one after showNormal(), does not
        // overwrite the first state.
        if (event->type() == QEvent::Show && !stateAtShow)
            stateAtShow = static_cast<QWidget *>(watched)->windowState();
        // Lets the event go on to the form; true would swallow it.
        return false;
    }
};

} // namespace

// A slot ending in _data fills the table for the slot named before the suffix, which then runs
// once per row. init() runs ahead of every row, so no row finds a file left by another.
class tst_FormPlacement : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void fileText();
    void roundTrip_data();
    void roundTrip();
    void maximizedRoundTrip();
    void restore_data();
    void restore();
    void minimizedShowsNormalFirst();
    void damagedFile_data();
    void damagedFile();
    void saveFailure_data();
    void saveFailure();
    void fullDiskKeepsTheFile();
    void whatIsSaved_data();
    void whatIsSaved();
    void otherContentSurvives();
    void defaultIniFileName_data();
    void defaultIniFileName();
    void iniFileNameFor_data();
    void iniFileNameFor();

private:
    // Owns the folder: replacing or destroying the object deletes it with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Just a path until a test or a save creates the file. saveFailure() and
    // fullDiskKeepsTheFile() point it elsewhere for their own run.
    QString m_ini;
};

void tst_FormPlacement::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_ini = m_dir->filePath(QStringLiteral("citymap.INI"));
}

// Pins down the whole text of a first save: the order of the keys, the CRLF line ends, and
// Visible=0 although the form is still on screen when saveAtClose() runs.
void tst_FormPlacement::fileText()
{
    auto form = makeForm();
    form->setGeometry(100, 80, 400, 300);
    FormPlacement placement(form.get(), m_ini);
    showAndWait(form.get());
    placement.saveAtClose();

    const QString frame = rect(form->frameGeometry());
    // %1 stands in two places, the plain NormPos and the one for this screen size; a single arg()
    // fills both.
    const QString expected = section(QStringLiteral("FormVersion=0\r\n"
                                                    "Flags=0\r\n"
                                                    "ShowCmd=1\r\n"
                                                    "PixelsPerInch=%PPI%\r\n"
                                                    "MinMaxPos=-1,-1,-1,-1\r\n"
                                                    "MinMaxPos(%SIZE%)=-1,-1,-1,-1\r\n"
                                                    "NormPos=%1\r\n"
                                                    "NormPos(%SIZE%)=%1\r\n"
                                                    "Visible=0\r\n"))
                                 .arg(frame);
    QCOMPARE(QString::fromLatin1(readFile(m_ini)), expected);
}

// The second column is null where the frame must come back exactly as saved, and holds a rectangle
// where restoring changes it.
void tst_FormPlacement::roundTrip_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QRect>("restored"); // null: the frame saved
    QTest::newRow("inside the screen") << QRect(100, 80, 400, 300) << QRect();
    // Hanging over an edge is no reason to move a window that fits the screen, so the negative
    // position has to survive.
    QTest::newRow("over the top left corner") << QRect(-50, -30, 500, 400) << QRect();
    // Shrunk to the 800 × 800 offscreen screen.
    QTest::newRow("larger than the screen") << QRect(10, 20, 1500, 1200) << QRect(0, 0, 800, 800);
}

// The first form and placement live in an inner block, so they are gone before the second pair
// reads the file.
void tst_FormPlacement::roundTrip()
{
    QFETCH(QRect, geometry);
    QFETCH(QRect, restored);
    QRect savedFrame;
    {
        auto form = makeForm();
        // Declared after the form and therefore destroyed before it: the placement may still save
        // in its destructor and needs the form alive.
        FormPlacement placement(form.get(), m_ini);
        showAndWait(form.get());
        // move() places the outer frame while resize() sets the client area, so the frame may be
        // larger than the row's rectangle. That is why the expected frame is read back from the
        // form.
        form->move(geometry.topLeft());
        form->resize(geometry.size());
        QTRY_COMPARE(form->geometry().size(), geometry.size());
        savedFrame = form->frameGeometry();
        placement.saveAtClose();
    }

    auto form = makeForm();
    FormPlacement placement(form.get(), m_ini);
    placement.restore();
    showAndWait(form.get());
    QTRY_COMPARE(form->frameGeometry(), restored.isNull() ? savedFrame : restored);
    QCOMPARE(form->windowState(), Qt::WindowNoState);
}

// A form closed while maximized must store its normal frame next to ShowCmd=3, or showNormal()
// after the next start would have nowhere to go back to.
void tst_FormPlacement::maximizedRoundTrip()
{
    const QRect normal(60, 50, 420, 310);
    QRect normalFrame;
    {
        auto form = makeForm();
        form->setGeometry(normal);
        FormPlacement placement(form.get(), m_ini);
        showAndWait(form.get());
        // Taken before showMaximized(), after which frameGeometry() describes the maximized
        // window.
        normalFrame = form->frameGeometry();
        form->showMaximized();
        QTRY_VERIFY(form->windowState() & Qt::WindowMaximized);
        placement.saveAtClose();
    }
    const QString text = QString::fromLatin1(readFile(m_ini));
    // The line break in front makes the match start at a key name, and the one behind keeps a
    // longer value from passing.
    QVERIFY2(text.contains(QStringLiteral("\r\nShowCmd=3\r\n")), qPrintable(text));
    // The equals sign right after NormPos rules out the key with the screen size; the closing \r
    // pins the end of the last number.
    QVERIFY2(text.contains(QStringLiteral("\r\nNormPos=") + rect(normalFrame) + u'\r'), qPrintable(text));

    auto form = makeForm();
    FormPlacement placement(form.get(), m_ini);
    placement.restore();
    showAndWait(form.get());
    QCOMPARE(form->windowState(), Qt::WindowMaximized);
    form->showNormal();
    QTRY_COMPARE(form->frameGeometry(), normalFrame);
}

// A null text means that no file is written. The frame column is the outer frame expected once the
// form is in its normal state, whatever the state column says about the first show.
void tst_FormPlacement::restore_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<Qt::WindowStates>("state");

    // What NormPos=10,20,410,320 stands for: 410 - 10 = 400 wide and 320 - 20 = 300 high.
    const QRect stored(10, 20, 400, 300);
    const auto none = Qt::WindowStates(Qt::WindowNoState);
    const auto maximized = Qt::WindowStates(Qt::WindowMaximized);

    // A null frame: the form keeps its own geometry.
    const QRect unchanged;
    QTest::newRow("no file") << QString() << unchanged << none;
    QTest::newRow("other section only") << "[Other]\r\nNormPos=10,20,410,320\r\n" << unchanged << none;
    QTest::newRow("no position keys") << section("ShowCmd=3\r\nPixelsPerInch=%PPI%\r\n") << unchanged << none;
    QTest::newRow("normal") << section("ShowCmd=1\r\nPixelsPerInch=%PPI%\r\nNormPos=10,20,410,320\r\n")
                            << stored << none;
    // Not built by section(), so %PPI% is filled in by restore(). Lower and upper case as well as
    // blanks around names and values must make no difference.
    QTest::newRow("names in any case") << "[tfmain]\r\n pixelsperinch = %PPI%\r\nNORMPOS = 10,20,410,320\r\n"
                                       << stored << none;
    QTest::newRow("maximized") << section("ShowCmd=3\r\nPixelsPerInch=%PPI%\r\nNormPos=10,20,410,320\r\n")
                               << stored << maximized;
    // A position saved at another resolution is dropped, but the show command still counts. A
    // missing PixelsPerInch, in the next row, has the same effect.
    QTest::newRow("changed resolution: state only")
        << section("ShowCmd=3\r\nPixelsPerInch=1000\r\nNormPos=10,20,410,320\r\n") << unchanged << maximized;
    QTest::newRow("no resolution: state only")
        << section("ShowCmd=3\r\nNormPos=10,20,410,320\r\n") << unchanged << maximized;
    QTest::newRow("only the minimised and maximised position")
        << section("ShowCmd=3\r\nPixelsPerInch=%PPI%\r\nMinMaxPos=-1,-1,-1,-1\r\n") << unchanged << maximized;
    // Both keys are valid here; the one naming the current screen size wins over the plain one,
    // even though it comes second.
    QTest::newRow("screen size key first")
        << section("PixelsPerInch=%PPI%\r\nNormPos=1,1,101,101\r\nNormPos(%SIZE%)=10,20,410,320\r\n")
        << stored << none;
    // 1x1 is not this screen's size, so the plain key is used despite coming later.
    QTest::newRow("other screen size ignored")
        << section("PixelsPerInch=%PPI%\r\nNormPos(1x1)=1,1,101,101\r\nNormPos=10,20,410,320\r\n") << stored
        << none;
    QTest::newRow("blanks between numbers")
        << section("PixelsPerInch=%PPI%\r\nNormPos=10 20  410, 320\r\n") << stored << none;
    // Two numbers set left and top; right and bottom stay as the form has them. The two-point
    // QRect takes inclusive corners, which is what right() and bottom() return.
    QTest::newRow("missing numbers keep the current edges")
        << section("PixelsPerInch=%PPI%\r\nNormPos=300,20\r\n")
        << QRect(QPoint(300, 20), QPoint(DefaultGeometry.right(), DefaultGeometry.bottom())) << none;
    // Each number is read by itself: x leaves the top edge alone and the other three still apply.
    // The inclusive corner 409, 319 matches the edges 410, 320.
    QTest::newRow("unreadable number keeps the current edge")
        << section("PixelsPerInch=%PPI%\r\nNormPos=10,x,410,320\r\n")
        << QRect(QPoint(10, DefaultGeometry.top()), QPoint(409, 319)) << none;
    // The width would be 410 - 410 = 0. An empty or reversed rectangle is ignored as a whole, not
    // corrected.
    QTest::newRow("right not beyond left")
        << section("PixelsPerInch=%PPI%\r\nNormPos=410,20,410,320\r\n") << unchanged << none;
    // The height would be 20 - 320 = -300.
    QTest::newRow("bottom not below top")
        << section("PixelsPerInch=%PPI%\r\nNormPos=10,320,410,20\r\n") << unchanged << none;
    // A width of two thousand million is refused outright, while the 30000 of the next row is
    // still accepted and shrunk.
    QTest::newRow("absurd size") << section("PixelsPerInch=%PPI%\r\nNormPos=0,0,2000000000,300\r\n")
                                 << unchanged << none;
    // The offscreen screen is 800 × 800, all of it available.
    QTest::newRow("far larger than the screen: shrunk to it")
        << section("PixelsPerInch=%PPI%\r\nNormPos=0,0,30000,30000\r\n") << QRect(0, 0, 800, 800) << none;
    // 1300 - 300 = 1000 is cut to 800, which leaves 0 as the one left edge that fits. The height
    // of 400 fits, so the top stays at 20.
    QTest::newRow("wider than the screen: shrunk and moved onto it")
        << section("PixelsPerInch=%PPI%\r\nNormPos=300,20,1300,420\r\n") << QRect(0, 20, 800, 400) << none;
    // The same for the other direction: 1000 high becomes 800 and the top goes from 500 to 0,
    // while left and width are kept.
    QTest::newRow("taller than the screen, below it: shrunk and moved onto it")
        << section("PixelsPerInch=%PPI%\r\nNormPos=100,500,500,1500\r\n") << QRect(100, 0, 400, 800) << none;
    // 400 × 300 fits the screen, so the frame keeps its place even with the top left corner
    // outside.
    QTest::newRow("partly off the screen stays")
        << section("PixelsPerInch=%PPI%\r\nNormPos=-100,-50,300,250\r\n") << QRect(-100, -50, 400, 300)
        << none;

    // Commands other than 3 (maximized) and 2, 6 and 7 (minimized, tested separately) show the
    // form normally, and so does one that is no number.
    for (const char *command : {"1", "5", "9", "0", "4", "x"}) {
        QTest::addRow("show command %s: normal", command)
            << section(QStringLiteral("ShowCmd=%1\r\nPixelsPerInch=%PPI%\r\nNormPos=10,20,410,320\r\n")
                           .arg(QLatin1String(command)))
            << stored << none;
    }
}

void tst_FormPlacement::restore()
{
    QFETCH(QString, text);
    QFETCH(QRect, frame);
    QFETCH(Qt::WindowStates, state);

    // Tests for null, not empty: the row without a file has a null string.
    if (!text.isNull())
        writeFile(m_ini, expand(text).toLatin1());
    auto form = makeForm();
    FormPlacement placement(form.get(), m_ini);
    placement.restore();
    // Checked before the form is shown: restore() itself already sets the maximized state.
    QCOMPARE(form->windowState(), state);
    showAndWait(form.get());
    // While maximized the form would report the maximized geometry; going back to normal brings
    // out the frame that restore() set.
    if (state != Qt::WindowNoState)
        form->showNormal();
    // Without a usable position the client area must still be the default one; with a position it
    // is the outer frame that must match.
    if (frame.isNull())
        QTRY_COMPARE(form->geometry(), DefaultGeometry);
    else
        QTRY_COMPARE(form->frameGeometry(), frame);
}

// A form saved as minimized is first shown in its normal state and minimized afterwards, so that
// it has a normal frame to return to.
void tst_FormPlacement::minimizedShowsNormalFirst()
{
    const QByteArray keys = "ShowCmd=%1\r\nPixelsPerInch=%PPI%\r\nNormPos=10,20,410,320\r\n";
    for (const char *command : {"2", "6", "7"}) {
        // Written anew in each pass, since the placement of the pass before may have saved to the
        // same file when it was destroyed. The command goes in for %1 before section() expands the
        // rest.
        writeFile(m_ini, section(QString::fromLatin1(keys).arg(QLatin1String(command))).toLatin1());
        auto form = makeForm();
        ShowStateSpy spy(form.get());
        FormPlacement placement(form.get(), m_ini);
        placement.restore();
        form->show();
        QVERIFY(spy.stateAtShow);
        QCOMPARE(*spy.stateAtShow, Qt::WindowNoState);
        // Minimizing comes after the show, so it has to be waited for.
        QTRY_VERIFY2(form->windowState() & Qt::WindowMinimized, command);
        form->showNormal();
        QTRY_COMPARE(form->frameGeometry(), QRect(10, 20, 400, 300));
    }
}

// An empty message means that restore() must get through the content without throwing.
void tst_FormPlacement::damagedFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("message");

    // The keys ahead of the NULs are well formed, yet none is applied: the maximized state of
    // ShowCmd=3 must not reach the form. QByteArrayLiteral keeps the embedded NULs, at which a
    // plain char pointer would end the text.
    QTest::newRow("zero-filled tail")
        << QByteArrayLiteral(
               "[TfMain]\r\nShowCmd=3\r\nPixelsPerInch=96\r\nNormPos=1,2,3,4\r\n\0\0\0\0\0\0\0\0")
        << false << "Файл %1 повреждён";
    QTest::newRow("a folder in its place") << QByteArray() << true << "Не могу прочитать %1";
    QTest::newRow("binary junk without NULs")
        << QByteArray("\x89PNG\r\n\x1a\n[TfMain\xff\xfe]\r\n=\r\n[TfMain]\r\nNormPos=\xff,\x01\r\n") << false
        << QString();
}

void tst_FormPlacement::damagedFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, folder);
    QFETCH(QString, message);

    if (folder)
        QVERIFY(QDir().mkdir(m_ini));
    else
        writeFile(m_ini, bytes);
    auto form = makeForm();
    FormPlacement placement(form.get(), m_ini);
    try {
        placement.restore();
        // Reached when restore() returns normally, which is right just for rows without a message.
        QVERIFY2(message.isEmpty(), "restore did not fail");
    } catch (const CitymapError &error) {
        QCOMPARE(error.message(), message.arg(m_ini));
    }
    // Whether restore() threw or not, the form must be untouched and still fit to be shown.
    QCOMPARE(form->windowState(), Qt::WindowNoState);
    showAndWait(form.get());
    QCOMPARE(form->geometry(), DefaultGeometry);
}

// The first column names the obstacle that saveFailure() builds in place of a normal file.
void tst_FormPlacement::saveFailure_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("folder is a file") << "folder-is-file"
                                      << "Не могу записать в %1";
    // What cannot be read is not written over: the message says why.
    QTest::newRow("the file is a folder") << "file-is-folder"
                                          << "Не могу прочитать %1";
    QTest::newRow("too large to be ours") << "too-large"
                                          << "Не могу прочитать %1";
}

void tst_FormPlacement::saveFailure()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    if (how == u"folder-is-file") {
        writeFile(m_ini, "x");
        // The path now leads through a regular file, so neither the folder nor the INI file can be
        // created there. The expected message holds this longer path.
        m_ini += QStringLiteral("/citymap.INI");
    } else if (how == u"file-is-folder") {
        QVERIFY(QDir().mkdir(m_ini));
        // Something inside the folder lets the last check tell whether a failed save has removed
        // or replaced it.
        QVERIFY(QDir(m_ini).mkdir(QStringLiteral("inside")));
    } else {
        // One byte over the 16 MiB that are read.
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // resize() extends the file to 16777217 bytes without writing that much data.
        QVERIFY(file.resize(16 * 1024 * 1024 + 1));
    }

    auto form = makeForm();
    // Held by pointer so that the test can destroy it before its last checks.
    auto placement = std::make_unique<FormPlacement>(form.get(), m_ini);
    showAndWait(form.get());
    try {
        placement->saveAtClose();
        QFAIL("saveAtClose succeeded");
    } catch (const CitymapError &error) {
        QCOMPARE(error.message(), message.arg(m_ini));
    }
    // Runs the destructor, which may try to save again, before looking at what is left on disk.
    placement.reset();
    if (how == u"too-large")
        QCOMPARE(QFileInfo(m_ini).size(), qint64(16 * 1024 * 1024 + 1));
    if (how == u"file-is-folder")
        QVERIFY(QFileInfo(m_ini + QStringLiteral("/inside")).isDir());
}

void tst_FormPlacement::fullDiskKeepsTheFile()
{
    // Declared ahead of form and placement, so it outlives the placement's last attempt to save.
    FullFileSystem disk;
    // mount() returns an empty string on success and otherwise the reason, which becomes the skip
    // message.
    if (const QString why = disk.mount(64); !why.isEmpty())
        QSKIP(qPrintable(why));
    m_ini = disk.filePath(QStringLiteral("citymap.INI"));
    const QByteArray old = "[Other]\r\nkeep=this\r\n[TfMain]\r\nShowCmd=1\r\nNormPos=10,20,410,320\r\n";
    writeFile(m_ini, old);
    // Comes after writeFile(), which still needs room for the old content.
    QVERIFY(disk.fill(0));

    auto form = makeForm();
    auto placement = std::make_unique<FormPlacement>(form.get(), m_ini);
    showAndWait(form.get());
    try {
        placement->saveAtClose();
        QFAIL("saveAtClose succeeded on a full disk");
    } catch (const CitymapError &error) {
        QCOMPARE(error.message(), QStringLiteral("Не могу записать в ") + m_ini);
    }
    // Byte for byte, with the foreign section included: a file cut short or half rewritten would
    // fail here.
    QCOMPARE(readFile(m_ini), old);
    // The save at destruction tries again, fails as quietly as it must, and leaves the file too.
    placement.reset();
    QCOMPARE(readFile(m_ini), old);
}

// A null third column means that no file may exist afterwards.
void tst_FormPlacement::whatIsSaved_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("visible");

    QTest::newRow("closed, then destroyed") << true << true << "Visible=0";
    QTest::newRow("destroyed without closing") << true << false << "Visible=1";
    QTest::newRow("never shown") << false << true << QString();
    QTest::newRow("never shown, destroyed") << false << false << QString();
}

void tst_FormPlacement::whatIsSaved()
{
    QFETCH(bool, shown);
    QFETCH(bool, closed);
    QFETCH(QString, visible);
    {
        auto form = makeForm();
        FormPlacement placement(form.get(), m_ini);
        if (shown)
            showAndWait(form.get());
        if (closed) {
            // The form is still visible at this point, yet Visible=0 is expected: the value
            // follows from saving at close, not from what is on screen. The save when the
            // placement is destroyed must not turn it back to 1.
            placement.saveAtClose();
            form->close();
        }
    }
    const QString text = QString::fromLatin1(readFile(m_ini));
    if (visible.isNull()) {
        QVERIFY(!QFileInfo::exists(m_ini));
    } else {
        // Visible is the last line of the file, and a second save must replace it, not add
        // another.
        QVERIFY2(text.endsWith(u'\n' + visible + QStringLiteral("\r\n")), qPrintable(text));
        QCOMPARE(text.count(QStringLiteral("Visible=")), 1);
    }
}

// The bytes C0 and C1 never occur in valid UTF-8, so they show whether foreign lines pass through
// undecoded.
void tst_FormPlacement::otherContentSurvives()
{
    writeFile(m_ini,
              "; settings\r\n[Other]\r\nName=\xC0\xC1\r\n\r\n[TfMain]\r\nNormPos=1,2,3,4\r\nMine=kept\r\n"
              "\r\n[Last]\r\nx=1\r\n");
    auto form = makeForm();
    FormPlacement placement(form.get(), m_ini);
    showAndWait(form.get());
    placement.saveAtClose();

    const QByteArray bytes = readFile(m_ini);
    // NormPos was there already and is replaced where it stood, ahead of Mine. Keys the section
    // lacked follow its last line.
    QVERIFY2(bytes.startsWith("; settings\r\n[Other]\r\nName=\xC0\xC1\r\n\r\n[TfMain]\r\nNormPos=" +
                              rect(form->frameGeometry()).toLatin1() + "\r\nMine=kept\r\nFormVersion=0\r\n"),
             bytes.constData());
    // New keys go in before the blank line that separates the sections, so that line stays in
    // front of [Last].
    QVERIFY2(bytes.endsWith("\r\nVisible=0\r\n\r\n[Last]\r\nx=1\r\n"), bytes.constData());
}

void tst_FormPlacement::defaultIniFileName_data()
{
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QString>("expected");

    // Named after the running executable, this test.
    QTest::newRow("set") << QByteArray("/some/where") << "/some/where/tst_formplacement.INI";
    QTest::newRow("unset") << QByteArray()
                           << QDir::homePath() + QStringLiteral("/.config/tst_formplacement.INI");
    QTest::newRow("relative is ignored")
        << QByteArray("rel/dir") << QDir::homePath() + QStringLiteral("/.config/tst_formplacement.INI");
}

void tst_FormPlacement::defaultIniFileName()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QString, expected);
    // qgetenv() gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the null test further down puts either back correctly.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configHome);
    // Kept in a variable so that the environment is put back before the comparison: a failing
    // QCOMPARE returns at once and would leave the changed value to later rows.
    const QString actual = FormPlacement::defaultIniFileName();
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(actual, expected);
}

// The result is a bare file name; the folder of the executable is left out.
void tst_FormPlacement::iniFileNameFor_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no extension") << "/usr/bin/citymap"
                                  << "citymap.INI";
    QTest::newRow("extension replaced, case kept") << "/opt/maps/CityMap.Viewer"
                                                   << "CityMap.INI";
    // The cut is at the last dot: city.map.exe loses .exe and keeps .map.
    QTest::newRow("only the last extension") << "/opt/city.map.exe"
                                             << "city.map.INI";
    QTest::newRow("dot in the folder only") << "/opt/maps.d/citymap"
                                            << "citymap.INI";
    // A dot at the end counts as an extension of no length and is replaced too, so the name does
    // not get two dots.
    QTest::newRow("empty extension") << "/opt/citymap."
                                     << "citymap.INI";
    QTest::newRow("Cyrillic name") << "/opt/Карта.bin"
                                   << "Карта.INI";
}

void tst_FormPlacement::iniFileNameFor()
{
    QFETCH(QString, executable);
    QFETCH(QString, expected);
    QCOMPARE(FormPlacement::iniFileNameFor(executable), expected);
}

// The .moc file has to be included here because the Q_OBJECT class is declared in a source file,
// not in a header.
QTEST_MAIN(tst_FormPlacement)
#include "tst_formplacement.moc"
