/*
 * Maps a picture's pages in ahead of the decoder and turns CMYK rows into RGB in place. start()
 * cuts the buffer into chunks that pool tasks claim through one atomic counter; stop() moves the
 * counter to the end and waits until the count of running tasks is zero. The pixels must stay
 * allocated until stop() returns.
 */
#include "jpegsupport.h"

#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

struct JpegPixels::PageFiller::Work
{
    uchar *begin = nullptr;
    size_t chunks = 0;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable idle;
    // Tasks queued or at work, guarded by mutex.
    int running = 0;

    static constexpr size_t Chunk = size_t(2) << 20;

    void fill()
    {
#ifdef MADV_POPULATE_WRITE
        for (size_t i = next++; i < chunks; i = next++) {
            if (::madvise(begin + i * Chunk, Chunk, MADV_POPULATE_WRITE) != 0)
                next = chunks; // not this kernel's, or out of memory: the decoder's own faults map the rest
        }
#endif
        const std::lock_guard lock(mutex);
        --running;
        idle.notify_all();
    }
};

void JpegPixels::PageFiller::start(uchar *bits, size_t bytes) noexcept
{
#ifdef MADV_POPULATE_WRITE
    constexpr int MaxFillers = 4;
    const int fillers = qMin(QThread::idealThreadCount() - 1, MaxFillers);
    QThreadPool *pool = QThreadPool::globalInstance();
    const auto page = size_t(::sysconf(_SC_PAGESIZE));
    // Rounded inward to whole pages, as madvise needs an aligned start and must not reach past the
    // picture: with 4096-byte pages, address 10000 becomes 12288.
    const auto first = (reinterpret_cast<quintptr>(bits) + page - 1) / page * page;
    const auto end = (reinterpret_cast<quintptr>(bits) + bytes) / page * page;
    if (fillers < 1 || !pool || end < first + 2 * Work::Chunk)
        return;
    std::shared_ptr<Work> work;
    try {
        work = std::make_shared<Work>();
    } catch (const std::bad_alloc &) {
        return;
    }
    work->begin = reinterpret_cast<uchar *>(first);
    work->chunks = (end - first) / Work::Chunk; // the last part, under a chunk, the decoder maps itself
    m_work = work;
    for (int i = 0; i < fillers; ++i) {
        {
            // Counted before it is queued, so that stop() also waits for a task the pool has not
            // begun.
            const std::lock_guard lock(work->mutex);
            ++work->running;
        }
        try {
            pool->start([work] { work->fill(); });
        } catch (const std::bad_alloc &) {
            const std::lock_guard lock(work->mutex);
            --work->running;
            break;
        }
    }
#else
    Q_UNUSED(bits);
    Q_UNUSED(bytes);
#endif
}

void JpegPixels::PageFiller::stop()
{
    if (!m_work)
        return;
    // No further chunk is claimed after this; one already being mapped is finished first.
    m_work->next = m_work->chunks;
    std::unique_lock lock(m_work->mutex);
    m_work->idle.wait(lock, [&] { return m_work->running == 0; });
    lock.unlock();
    m_work.reset();
}

void JpegPixels::cmykToRgb(uchar *row, JDIMENSION width, bool inverted)
{
    auto *pixel = reinterpret_cast<QRgb *>(row);
    // The products below want 255 for no ink; inverted files store that already, others get every
    // bit flipped.
    const quint32 flip = inverted ? 0 : 0xFFFFFFFF;
    for (JDIMENSION x = 0; x < width; ++x) {
        // One load and one store a pixel: c, m, y, k in memory order, whatever the machine's.
        const quint32 inks = qFromLittleEndian<quint32>(row + size_t(x) * 4) ^ flip;
        const quint32 k = inks >> 24;
        // Adding 127 rounds to nearest: 200 and 100 give 20127 / 255 = 78.
        const quint32 r = ((inks & 0xFF) * k + 127) / 255;
        const quint32 g = ((inks >> 8 & 0xFF) * k + 127) / 255;
        const quint32 b = ((inks >> 16 & 0xFF) * k + 127) / 255;
        pixel[x] = qRgb(int(r), int(g), int(b));
    }
}
