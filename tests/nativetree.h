#pragma once

#include <QByteArray>

#include <cstdio>
#include <ftw.h>

/// Removes the folder `path` with everything in it, by its bytes. A test that makes a name which is not
/// valid UTF-8 (Windows-1251 bytes) removes it with this: QTemporaryDir, which works on decoded names,
/// cannot.
inline bool removeNativeTree(const QByteArray &path)
{
    return ::nftw(
               path.constData(),
               [](const char *p, const struct stat *, int, FTW *) { return std::remove(p); }, 16,
               FTW_DEPTH | FTW_PHYS) == 0;
}
