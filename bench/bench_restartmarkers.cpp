// The check tool's restart-marker measurement (JpegWriter::withRestartMarkers) of a progressive sheet
// of 2200 x 1200 pixels with half a million comment segments in front of its frame: 2 MB of markers
// that the transcoding once copied one by one, walking libjpeg's list of them for each.
#include "jpegwriter.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

QByteArray commentedSheet()
{
    QImage sheet(2200, 1200, QImage::Format_RGB32);
    sheet.fill(QColor(0xf4, 0xef, 0xe4));
    JpegWriter writer;
    writer.progressive = true;
    QByteArray jpeg = writer.write(sheet);
    jpeg.insert(2, QByteArray("\xFF\xFE\x00\x02", 4).repeated(500000));
    return jpeg;
}

void BM_RestartMarkersOfCommentedSheet(benchmark::State &state)
{
    static const QByteArray jpeg = commentedSheet();
    for (auto _ : state) {
        QString error;
        const QByteArray marked = JpegWriter::withRestartMarkers(jpeg, &error);
        if (marked.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
        benchmark::DoNotOptimize(marked.data());
    }
    state.SetLabel("500,000 COM segments, 2.2 MB");
}

} // namespace

BENCHMARK(BM_RestartMarkersOfCommentedSheet)->Unit(benchmark::kMillisecond);
