/*
 * Works out the memory budget once, on the first call, and returns that stored figure afterwards.
 */
#include "sheetlimits.h"

#include <limits>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

qint64 SheetLimits::memoryBudget()
{
    static const qint64 budget = [] {
#if defined(Q_OS_UNIX) && defined(_SC_PHYS_PAGES)
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        // Widened to 64 bits before multiplying, so a 32-bit long cannot overflow; a failed
        // sysconf() gives -1 and falls through to no limit.
        if (pages > 0 && pageSize > 0)
            return qint64(pages) * pageSize / 2;
#endif
        return std::numeric_limits<qint64>::max();
    }();
    return budget;
}
