#pragma once

#include "addcursors.h"
#include "citymapapplication.h"
#include "gazetteer.h"
#include "samplelines.h"
#include "tfmain.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

/// How a test starts the window: on the sample city's gazetteer, whatever map the build was made on,
/// laid out at `pixelsPerInch` (0: the screen's), with its placement file in the test's own temporary
/// folder `config`, so that no user's placement is read or written.
inline TfMain::Startup testStartup(const QTemporaryDir &config, int pixelsPerInch = 120)
{
    TfMain::Startup startup;
    startup.streetLines = Gazetteer::fileLines(SampleLines::streetsFile());
    startup.linkLines = Gazetteer::fileLines(SampleLines::linksFile());
    startup.pixelsPerInch = pixelsPerInch;
    startup.placementFile = config.filePath(QStringLiteral("citymap.INI"));
    return startup;
}

/// How far showWindow waits: until the window is on the screen, or until it has the keyboard too.
enum class Shown { Exposed, Active };

/// The window started from `startup` with its sheets in `pictures`, shown; null when it did not get as
/// far as `shown`.
inline std::unique_ptr<TfMain> showWindow(const TfMain::Startup &startup, const QString &pictures,
                                          Shown shown = Shown::Exposed)
{
    auto window = std::make_unique<TfMain>(startup);
    window->setPicturesDir(pictures);
    window->show();
    if (shown == Shown::Active) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
    } else if (!QTest::qWaitForWindowExposed(window.get())) {
        return nullptr;
    }
    return window;
}

/// Whether the map is being dragged: the closed hand then stands over the whole screen.
inline bool mapGrabbed()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->pixmap().cacheKey() == screenCursor(crHandGrab).pixmap().cacheKey();
}

/// What a message box said, captured by MessageBoxAnswer.
struct SeenMessageBox
{
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

/// Answers the next modal message box by clicking the button captioned `answer` (or its default
/// button), recording what the box showed. Arm it before the action that opens the box.
class MessageBoxAnswer
{
public:
    explicit MessageBoxAnswer(QString answer = QString()) : m_answer(std::move(answer))
    {
        QTimer::singleShot(0, &m_context, [this] { answer_(); });
    }
    const SeenMessageBox &box() const { return m_box; }

private:
    void answer_()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // The box is not up yet: look again once the events now pending are handled.
            if (++m_tries < 1000)
                QTimer::singleShot(0, &m_context, [this] { answer_(); });
            return;
        }
        m_box.seen = true;
        m_box.title = box->windowTitle();
        m_box.text = box->text();
        m_box.icon = box->icon();
        QAbstractButton *chosen = box->defaultButton();
        for (QAbstractButton *b : box->buttons()) {
            m_box.buttons << b->text();
            if (!m_answer.isEmpty() && b->text() == m_answer)
                chosen = b;
        }
        if (!chosen && !box->buttons().isEmpty())
            chosen = box->buttons().first();
        chosen->click();
    }

    QObject m_context; // cancels the pending look when the answer goes out of scope
    QString m_answer;
    SeenMessageBox m_box;
    int m_tries = 0;
};

/// Types `text` into `widget` one character at a time, as key presses carrying that text (QTest's own
/// keyClicks knows only Latin-1 keys).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        const auto key = Qt::Key(ch.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, widget, key, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, QString(ch), Qt::NoModifier);
    }
}

/// A double click as the window system delivers it: press, release, press (reported as a double
/// click), release. QTest's widget overload sends the double-click event alone.
inline void doubleClick(QWidget *widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget *window = widget->window();
    QTest::mouseDClick(window->windowHandle(), button, Qt::NoModifier, widget->mapTo(window, pos));
}

/// A `where` column with a row for each click on the street grid that leaves its current row as it is:
/// below the last row, right of the column, and Ctrl+click on the current row itself.
inline void addClicksKeepingTheRow()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("below the last row") << QStringLiteral("below");
    QTest::newRow("right of the column") << QStringLiteral("right");
    QTest::newRow("Ctrl+click on the current row") << QStringLiteral("ctrl");
}

/// main() for tests of the window: the program's own application object and cursors.
#define CITYMAP_TEST_MAIN(TestClass)                                                                         \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        CitymapApplication app(argc, argv);                                                                  \
        AddCursors();                                                                                        \
        TestClass test;                                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
