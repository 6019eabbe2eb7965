// citymap-bench: every benchmark, then each figure against its goal. --check-goals makes a missed
// goal fail the run.
#include "addcursors.h"
#include "citymapapplication.h"
#include "fixtures.h"
#include "peakmemory.h"
#include "ratio.h"

#include <cstring>

// Serves two roles: a process started with a side to measure prints its memory sizes and exits,
// while any other runs the benchmarks.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString side = PeakMemory::childSide(argc, argv);
    bool checkGoals = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check-goals") == 0) {
            checkGoals = true;
            // Moves the closing null pointer too: with argc 3 and i 1, two pointers shift down.
            // Left in, the option would be rejected as unrecognized below.
            std::memmove(argv + i, argv + i + 1, sizeof(char *) * size_t(argc - i));
            --argc;
            --i;
        }
    }
    CitymapApplication app(argc, argv);
    AddCursors();
    if (!side.isEmpty())
        return PeakMemory::runChild(side);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Widgets kept between benchmarks must be destroyed while app still exists.
    Fixtures::endRun();
    const bool met = Bench::printFigures();
    return checkGoals && !met ? 1 : 0;
}
