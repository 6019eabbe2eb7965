#pragma once

#include "mapcaption.h"
#include "x11display.h"

#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTest>

#include <functional>

/// The built program run on its own under the test's X server: started with its placement file in a
/// chosen folder, its windows found and measured through xdotool, and closed as a window manager's
/// close button closes them.
class ProgramWindow
{
public:
    /// The title of the program's window, the caption of the map it is built on, as an xdotool pattern.
    static QString mainTitle()
    {
        QString title = QString::fromUtf16(MapCaption);
        for (const QChar special : QStringLiteral("\\.[]()*+?{}|^$"))
            title.replace(special, QStringLiteral("\\") + special);
        return u'^' + title + u'$';
    }

    ProgramWindow() = default;
    ProgramWindow(const ProgramWindow &) = delete;
    ProgramWindow &operator=(const ProgramWindow &) = delete;
    ~ProgramWindow() { kill(); }

    /// Runs xdotool and returns what it printed.
    static QString xdotool(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    /// Drags from `grip` by `step` with the first button, as a user drags a title bar: each step is its
    /// own event, as a hand gives them, and the button goes up only once the window has followed
    /// (`followed(step)`: the window is `step` from where it was). A window manager on a loaded machine
    /// may otherwise see the button go up before it started the move. False when the window does not
    /// follow.
    static bool drag(QPoint grip, QPoint step, const std::function<bool(QPoint)> &followed)
    {
        const auto number = [](int n) { return QString::number(n); };
        const QPoint nudge = grip + QPoint(step.x() > 0 ? 8 : -8, step.y() > 0 ? 6 : -6);
        xdotool({QStringLiteral("mousemove"), number(grip.x()), number(grip.y())});
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        xdotool({QStringLiteral("mousemove"), number(nudge.x()), number(nudge.y())});
        xdotool({QStringLiteral("mousemove"), number(grip.x() + step.x()), number(grip.y() + step.y())});
        const bool moved = QTest::qWaitFor([&] { return followed(step); }, 60000);
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        return moved;
    }

    /// Starts `program` with its placement file in `configHome` and, unless `scale` is empty, Qt's scale
    /// factor `scale` alone; returns the id of its window once it shows, or an empty text.
    QString start(const QString &program, const QString &configHome, const QByteArray &scale = QByteArray())
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (!scale.isEmpty()) {
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
            environment.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
            environment.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
        }
        return startIn(program, environment);
    }

    /// Starts `program` in `environment` as it stands; returns the id of its window once it shows, or an
    /// empty text.
    QString startIn(const QString &program, const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(program, QStringList());
        if (!m_process.waitForStarted())
            return QString();
        return waitForWindow(mainTitle());
    }

    QProcess &process() { return m_process; }

    /// The id of the first shown window whose title matches `title`, once there is one, or an empty text.
    static QString waitForWindow(const QString &title)
    {
        QString id;
        // A bound for a failure only: on a loaded machine a window may take its time to show.
        const bool found = QTest::qWaitFor([&] { return !(id = shownWindow(title)).isEmpty(); }, 60000);
        return found ? id : QString();
    }

    /// The id of the first shown window whose title matches `title` now, or an empty text.
    static QString shownWindow(const QString &title)
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        title})
            .section(u'\n', 0, 0);
    }

    static QRect geometryOf(const QString &id)
    {
        QHash<QString, int> v;
        const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        for (const QString &line : shell.split(u'\n'))
            v.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
        return QRect(v.value("X"), v.value("Y"), v.value("WIDTH"), v.value("HEIGHT"));
    }

    /// Sends window `id` what a window manager's close button sends.
    static void askToClose(const QString &id)
    {
        Display *d = x11Display();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = Window(id.toULong());
        event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, event.xclient.window, False, NoEventMask, &event);
        XFlush(d);
    }

    /// Waits for the program to end on its own, successfully.
    void waitForExit()
    {
        QVERIFY(m_process.waitForFinished(60000));
        QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_process.exitCode(), 0);
    }

    bool running() const { return m_process.state() != QProcess::NotRunning; }

    /// Ends a program a failed test left running.
    void kill()
    {
        if (running()) {
            m_process.kill();
            m_process.waitForFinished(-1);
        }
    }

private:
    QProcess m_process;
};
