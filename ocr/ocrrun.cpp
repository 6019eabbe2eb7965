/*
 * Lists the numbered sheet images of a folder and reads them on a pool of threads. Workers draw
 * sheet indexes from a shared counter, and each takes its sheets through loading, decoding and
 * reading with its own reader and buffer. Results land in one slot per sheet, so the output order
 * does not depend on which thread finishes first. The first CitymapError stops further sheets from
 * being started and is thrown again once all threads have ended.
 */
#include "ocrrun.h"

#include "citymaperror.h"
#include "jpegdecoder.h"
#include "mapgeometry.h"
#include "sheetfile.h"
#include "sheetreader.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace OcrRun {

QList<Sheet> sheetsIn(const QString &folder)
{
    const QDir dir(folder);
    if (!QFileInfo(folder).isDir() || !dir.isReadable())
        throw CitymapError(QStringLiteral("cannot read the folder %1").arg(folder));
    // Nine digits at most keep the number within an int.
    static const QRegularExpression name(QStringLiteral("^-?\\d{1,9}\\.jpg$"));
    QList<Sheet> out;
    for (const QString &file : dir.entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name)) {
        if (!name.match(file).hasMatch())
            continue;
        const int number = file.chopped(4).toInt();
        // QDir may spell the folder differently from the caller, as with a trailing slash, so both
        // spellings are compared.
        const QString path = dir.filePath(file);
        // Only the name the viewer opens for that number: "5.jpg" or "005.jpg" is not sheet 5.
        if (MapGrid::sheetPath(folder, number) == path || MapGrid::sheetPath(dir.path(), number) == path)
            out.append({number, path});
    }
    if (out.isEmpty())
        throw CitymapError(QStringLiteral("no sheets (NN.jpg) in %1").arg(folder));
    // Name order would put "10.jpg" before "9.jpg".
    std::sort(out.begin(), out.end(), [](const Sheet &a, const Sheet &b) { return a.number < b.number; });
    return out;
}

QList<Reading> readSheets(const QList<Sheet> &sheets, const StreetMatcher &streets, int threads,
                          const Progress &progress)
{
    // Sized up front, so threads write to different elements without a lock.
    std::vector<QList<Reading>> bySheet(size_t(sheets.size()));
    std::atomic<int> next = 0;
    std::atomic<bool> stop = false;
    std::mutex mutex;
    int done = 0;
    std::optional<CitymapError> failure;
    auto work = [&] {
        // An exception leaving a thread's function would end the program, so the error is stored
        // for the caller instead.
        try {
            SheetReader reader(streets);
            QByteArray buffer;
            for (int i = next++; i < sheets.size() && !stop; i = next++) {
                buffer = SheetFile::read(sheets[i].path, std::move(buffer));
                const QImage image = JpegDecoder::decode(buffer, QFileInfo(sheets[i].path).fileName());
                bySheet[size_t(i)] = reader.read(image, sheets[i].number);
                // Held during the callback too, which keeps calls apart and the count rising.
                const std::lock_guard lock(mutex);
                ++done;
                if (progress)
                    progress(done, int(sheets.size()));
            }
        } catch (const CitymapError &e) {
            const std::lock_guard lock(mutex);
            if (!failure)
                failure = e;
            stop = true;
        }
    };
    std::vector<std::thread> pool;
    // Eight threads for three sheets become three, and 0 becomes 1; the inner max keeps the upper
    // bound valid for an empty list.
    const int count = std::clamp(threads, 1, std::max(1, int(sheets.size())));
    for (int t = 1; t < count; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();
    if (failure)
        throw *failure;
    QList<Reading> out;
    for (QList<Reading> &readings : bySheet)
        out.append(std::move(readings));
    return out;
}

} // namespace OcrRun
