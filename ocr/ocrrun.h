#pragma once

#include "reading.h"

#include <QList>
#include <QString>

#include <functional>

class StreetMatcher;

/// Reading every sheet of a folder on several threads, one engine each.
namespace OcrRun {

struct Sheet
{
    int number = 0;
    QString path;
};

/// The sheet files in `folder`, named as the viewer names them ("05.jpg", "12.jpg"), by number; throws
/// CitymapError when the folder cannot be read or holds none.
QList<Sheet> sheetsIn(const QString &folder);

/// Called after each sheet, from the thread that read it, never two at a time.
using Progress = std::function<void(int done, int total)>;

/// The readings of every sheet, by sheet in the order given, read on `threads` threads. A sheet that
/// cannot be read or decoded stops the run with its CitymapError; so does an engine that cannot start.
QList<Reading> readSheets(const QList<Sheet> &sheets, const StreetMatcher &streets, int threads,
                          const Progress &progress = {});

} // namespace OcrRun
