#pragma once

#include <QString>

/// The peak-memory benchmark runs each side in a process of its own: this executable started again
/// with --memory-child=<side>.
namespace PeakMemory {

/// The side named on the command line, or the empty text in an ordinary run.
QString childSide(int argc, char **argv);
/// Runs one side in this process and prints its peak resident size; returns the exit code.
int runChild(const QString &side);

} // namespace PeakMemory
