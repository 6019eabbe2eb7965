// Opening a map sheet as the window does (read the file, decode it, install the picture) against
// libjpeg-turbo decoding the same bytes into a buffer allocated once, the least any viewer could do.
// The two run interleaved and the ratio of their medians is printed at the end; the goal is 1.10 or
// less. The sheet is Pictures/14.jpg beside the executable when the sample sheets are built, or else
// one generated here of the same size.
#include "imagewidget.h"
#include "jpegdecoder.h"
#include "sheetfile.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace {

/// The sheet the benchmarks open: its path and its bytes.
struct Sheet
{
    QString path;
    QByteArray bytes;
    QString origin;
    std::unique_ptr<QTemporaryDir> dir;
};

// A map-like picture of a real sheet's size: blocks, streets, a river, labels, the grid, and a little
// noise as a scanner leaves it.
QImage drawSheet()
{
    QImage image(1790, 1210, QImage::Format_RGB32);
    image.fill(QColor(246, 241, 226));
    QPainter p(&image);
    QRandomGenerator random(14);
    for (int i = 0; i < 260; ++i) {
        const QRect block(random.bounded(1790), random.bounded(1210), 30 + random.bounded(120),
                          20 + random.bounded(90));
        p.fillRect(block,
                   QColor::fromHsv(random.bounded(360), 40 + random.bounded(60), 200 + random.bounded(50)));
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 170, 220), 36, Qt::SolidLine, Qt::RoundCap));
    p.drawPolyline(QPolygon({QPoint(0, 900), QPoint(500, 760), QPoint(900, 980), QPoint(1790, 700)}));
    for (int i = 0; i < 40; ++i) {
        const QLine street(random.bounded(1790), random.bounded(1210), random.bounded(1790),
                           random.bounded(1210));
        p.setPen(QPen(QColor(150, 150, 150), 14));
        p.drawLine(street);
        p.setPen(QPen(Qt::white, 10));
        p.drawLine(street);
        p.setPen(Qt::black);
        p.drawText(street.center(), QStringLiteral("улица %1").arg(i));
    }
    p.setPen(QPen(Qt::black, 2));
    for (int x = 75; x < 1790; x += 410)
        p.drawLine(x, 0, x, 1210);
    for (int y = 50; y < 1210; y += 370)
        p.drawLine(0, y, 1790, y);
    p.end();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = random.bounded(13) - 6;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return image;
}

QByteArray compress(const QImage &image, int quality)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(image.width());
    c.image_height = JDIMENSION(image.height());
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uchar *>(image.constScanLine(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

const Sheet &sheet()
{
    static const Sheet s = [] {
        Sheet result;
        result.path = QCoreApplication::applicationDirPath() + QStringLiteral("/Pictures/14.jpg");
        result.origin = QStringLiteral("sample sheet");
        if (!QFile::exists(result.path)) {
            result.dir = std::make_unique<QTemporaryDir>();
            result.path = result.dir->filePath(QStringLiteral("14.jpg"));
            result.origin = QStringLiteral("generated sheet");
            QFile file(result.path);
            if (!file.open(QIODevice::WriteOnly) || file.write(compress(drawSheet(), 85)) < 0)
                qFatal("cannot write %s", qPrintable(result.path));
        }
        result.bytes = SheetFile::readSheetFile(result.path);
        return result;
    }();
    return s;
}

/// libjpeg-turbo on its own: the same output layout, into rows allocated once.
class BareDecoder
{
public:
    void decode(const QByteArray &bytes)
    {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()),
                     static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&cinfo);
        const size_t stride = size_t(cinfo.output_width) * 4;
        if (m_pixels.size() < stride * cinfo.output_height) {
            m_pixels.assign(stride * cinfo.output_height, 0);
            m_rows.resize(cinfo.output_height);
            for (JDIMENSION y = 0; y < cinfo.output_height; ++y)
                m_rows[y] = m_pixels.data() + y * stride;
        }
        while (cinfo.output_scanline < cinfo.output_height)
            jpeg_read_scanlines(&cinfo, m_rows.data() + cinfo.output_scanline,
                                cinfo.output_height - cinfo.output_scanline);
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(m_pixels.data());
    }

private:
    std::vector<unsigned char> m_pixels;
    std::vector<JSAMPROW> m_rows;
};

void openSheet(ImageWidget &image)
{
    image.setPicture(JpegDecoder::decode(SheetFile::readSheetFile(sheet().path)));
    benchmark::DoNotOptimize(image.picture().constBits());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double s_ratio = 0;

void BM_OpenSheet(benchmark::State &state)
{
    ImageWidget image;
    for (auto _ : state)
        openSheet(image);
    state.SetLabel(sheet().origin.toStdString());
}

void BM_BareDecode(benchmark::State &state)
{
    BareDecoder bare;
    for (auto _ : state)
        bare.decode(sheet().bytes);
    state.SetLabel(sheet().origin.toStdString());
}

// One iteration is one open and one bare decode, their order swapped every time so that neither
// gains from the other's warm caches.
void BM_OpenVsBareDecode(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    ImageWidget image;
    BareDecoder bare;
    std::vector<double> open, decode;
    for (auto _ : state) {
        const bool openFirst = open.size() % 2 == 0;
        double openMs = 0, bareMs = 0;
        for (int step = 0; step < 2; ++step) {
            const auto start = Clock::now();
            const bool doOpen = (step == 0) == openFirst;
            if (doOpen)
                openSheet(image);
            else
                bare.decode(sheet().bytes);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            (doOpen ? openMs : bareMs) = ms;
        }
        open.push_back(openMs);
        decode.push_back(bareMs);
        state.SetIterationTime(openMs / 1000);
    }
    const double openMedian = median(open);
    const double bareMedian = median(decode);
    s_ratio = openMedian / bareMedian;
    state.counters["open_ms"] = openMedian;
    state.counters["bare_ms"] = bareMedian;
    state.counters["ratio"] = s_ratio;
    state.SetLabel(sheet().origin.toStdString());
}

} // namespace

BENCHMARK(BM_OpenSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenVsBareDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(101);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    sheet();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (s_ratio > 0)
        std::printf("opening a sheet / bare libjpeg-turbo decode, medians: %.3f (goal <= 1.10)\n", s_ratio);
    return 0;
}
