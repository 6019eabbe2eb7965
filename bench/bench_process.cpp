// The whole process, from exec to its window's first painted frame, on the X server the benchmark
// runs on: the real executable (citymap beside this one) against the plain program
// citymap-bench-minimal (a QMainWindow with a 2226-row QTableView). Both are started the same way,
// with the same environment and a fresh home folder, and the first frame is detected the same way:
// the X server's first damage report on a top-level window the process created. Each run kills its
// process once the frame has come. Needs the xcb platform.
#include "fixtures.h"
#include "ratio.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

/// Our own connection to the X server, watching for new top-level windows and their damage.
class FrameWatch
{
public:
    FrameWatch() : m_display(XOpenDisplay(nullptr))
    {
        int error = 0;
        if (m_display && !XDamageQueryExtension(m_display, &m_damageEvent, &error)) {
            XCloseDisplay(m_display);
            m_display = nullptr;
        }
        if (m_display) {
            XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
            XSync(m_display, False);
        }
    }
    ~FrameWatch()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ok() const { return m_display != nullptr; }

    /// Starts `argv` and returns the milliseconds from just before the fork to the first damage of
    /// one of its top-level windows, or -1 when the process ended or gave no frame within 20 s.
    double timeToFirstFrame(const std::vector<std::string> &argv, const QByteArray &home)
    {
        XSync(m_display, True);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);

        bool framed = false;
        std::vector<Damage> damages;
        const double ms = Bench::millisecondsOf([&] {
            const pid_t child = fork();
            if (child == 0) {
                setenv("HOME", home.constData(), 1);
                setenv("XDG_CONFIG_HOME", home.constData(), 1);
                execv(args[0], args.data());
                _exit(127);
            }
            m_child = child;
            framed = waitForFrame(damages);
        });
        for (Damage d : damages)
            XDamageDestroy(m_display, d);
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
            m_child = -1;
        }
        XSync(m_display, True);
        return framed ? ms : -1;
    }

private:
    bool waitForFrame(std::vector<Damage> &damages)
    {
        for (int waited = 0; waited < 2000;) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == CreateNotify) {
                    // Created unmapped, so nothing can have been drawn in it yet.
                    damages.push_back(
                        XDamageCreate(m_display, event.xcreatewindow.window, XDamageReportNonEmpty));
                } else if (event.type == m_damageEvent + XDamageNotify) {
                    return true;
                }
            }
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            if (poll(&fd, 1, 10) == 0) {
                ++waited;
                if (waitpid(m_child, nullptr, WNOHANG) == m_child) {
                    m_child = -1;
                    return false;
                }
            }
        }
        return false;
    }

    Display *m_display;
    int m_damageEvent = 0;
    pid_t m_child = -1;
};

void BM_ProcessStartUp(benchmark::State &state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs the xcb platform (run under bench/bench-x11)");
        return;
    }
    FrameWatch watch;
    if (!watch.ok()) {
        state.SkipWithError("no X server with the DAMAGE extension");
        return;
    }
    const QString dir = QCoreApplication::applicationDirPath();
    QTemporaryDir home;
    QFile names(home.filePath(QStringLiteral("names.txt")));
    if (!names.open(QIODevice::WriteOnly) || names.write(Fixtures::sampleNames().join(u'\n').toUtf8()) < 0) {
        state.SkipWithError("cannot write the names file");
        return;
    }
    names.close();
    const QByteArray homePath = home.path().toLocal8Bit();
    const std::vector<std::string> program{(dir + QStringLiteral("/citymap")).toStdString()};
    const std::vector<std::string> minimal{(dir + QStringLiteral("/citymap-bench-minimal")).toStdString(),
                                           names.fileName().toStdString()};
    // As Bench::interleave does, but timed by the frame watch: the kill after each frame is left out.
    std::vector<double> programMs, minimalMs;
    for (auto _ : state) {
        const bool programFirst = programMs.size() % 2 == 0;
        double p = 0, b = 0;
        for (int step = 0; step < 2; ++step) {
            if ((step == 0) == programFirst)
                p = watch.timeToFirstFrame(program, homePath);
            else
                b = watch.timeToFirstFrame(minimal, homePath);
        }
        if (p < 0 || b < 0) {
            state.SkipWithError("a process gave no frame");
            return;
        }
        programMs.push_back(p);
        minimalMs.push_back(b);
        state.SetIterationTime(p / 1000);
    }
    const Bench::Medians m{Bench::median(programMs), Bench::median(minimalMs)};
    state.counters["subject_ms"] = m.subject;
    state.counters["baseline_ms"] = m.baseline;
    state.counters["ratio"] = m.ratio();
    Bench::addFigure(
        {"whole process, exec to the first frame / minimal Qt program with a 2226-row QTableView (xcb)",
         m.ratio(), "", 1.05, Bench::msDetail(m)});
}

} // namespace

BENCHMARK(BM_ProcessStartUp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(41);
