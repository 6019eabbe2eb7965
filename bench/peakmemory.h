#pragma once

#include <QList>
#include <QString>

#include <functional>

class TfMain;

/// The peak-memory benchmark runs each side in a process of its own: this executable started again
/// with --memory-child=<side>.
namespace PeakMemory {

/// The side named on the command line, or the empty text in an ordinary run.
QString childSide(int argc, char **argv);
/// Runs one side in this process and prints its peak resident size; returns the exit code.
int runChild(const QString &side);

/// A size of this process from /proc/self/status ("VmRSS:", "VmHWM:") in kB, or -1.
long statusKb(const char *field);

/// In a child: the window started as the program starts it, on the sheets of `picturesDir`, shown and
/// painted, then handed to `run`; returns what `run` returns, or 2 when the window was not painted.
int withWindow(const QString &picturesDir, const std::function<int(TfMain &)> &run);

/// What a child printed: its three figures, or why it failed.
struct ChildFigures
{
    QList<double> figures;
    QString failure; ///< empty when the child ran
};
/// Runs this executable again as the child `side` with `value` in the environment variable `variable`,
/// and reads the three figures it prints; `what` names them in the failure.
ChildFigures runSide(const QString &side, const char *variable, const QString &value, const char *what);

} // namespace PeakMemory
