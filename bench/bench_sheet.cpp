// Opening a map sheet as the window does (read the file, decode it, install the picture) against
// libjpeg-turbo decoding the same bytes into a buffer allocated once, the least any viewer could do.
// And the user's whole path: a sheet opened in the real window from the "Навигация" menu and painted,
// against a plain viewer that reads the file, decodes it with bare libjpeg-turbo into a new image and
// shows it in a QLabel in a QScrollArea of the same view size, painted; the two windows side by side,
// each paint drawn by the X server before it counts as done. That once for the sample sheet
// (restart markers at every row of blocks: the window decodes it in bands) and once for the same
// picture written without markers (decoded in one pass).
#include "baredecode.h"
#include "fixtures.h"
#include "imagewidget.h"
#include "jpegdecoder.h"
#include "ratio.h"
#include "sheetfile.h"
#include "sheetfolder.h"
#include "tfmain.h"

#include "mapscrollbox.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QTemporaryDir>

#include <vector>

#include <jpeglib.h>

namespace {

/// libjpeg-turbo on its own: the same output layout, into rows allocated once.
class BareDecoder
{
public:
    void decode(const QByteArray &bytes)
    {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        BareDecode::start(cinfo, err, bytes);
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

void openSheet(ImageWidget &image, const QString &path)
{
    image.setPicture(JpegDecoder::decode(SheetFile::read(path)));
    benchmark::DoNotOptimize(image.picture().constBits());
}

/// The sample sheet written again without restart markers, which the window decodes in one pass.
struct OnePassSheet
{
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
};

const OnePassSheet &sheetWithoutRestartMarkers()
{
    static const OnePassSheet *const sheet = [] {
        auto *made = new OnePassSheet;
        made->bytes = Fixtures::compress(JpegDecoder::decode(Fixtures::sheet().bytes), 85);
        made->path = made->dir.filePath(QStringLiteral("01.jpg"));
        QFile file(made->path);
        if (!file.open(QIODevice::WriteOnly) || file.write(made->bytes) != made->bytes.size())
            made->path.clear();
        Fixtures::atEndOfRun([made] { delete made; });
        return made;
    }();
    return *sheet;
}

void BM_OpenSheet(benchmark::State &state)
{
    ImageWidget image;
    for (auto _ : state)
        openSheet(image, Fixtures::sheet().path);
    state.SetLabel(Fixtures::sheet().origin.toStdString());
}

void BM_BareDecode(benchmark::State &state)
{
    BareDecoder bare;
    for (auto _ : state)
        bare.decode(Fixtures::sheet().bytes);
    state.SetLabel(Fixtures::sheet().origin.toStdString());
}

// One pass against one thread: the sheet without restart markers.
void BM_OpenVsBareDecode(benchmark::State &state)
{
    SheetFolder::returnFreedSheets(); // as the program runs
    const OnePassSheet &sheet = sheetWithoutRestartMarkers();
    if (sheet.path.isEmpty()) {
        state.SkipWithError("cannot write the sheet");
        return;
    }
    ImageWidget image;
    BareDecoder bare;
    const Bench::Medians m = Bench::interleave(
        state, [&] { openSheet(image, sheet.path); }, [&] { bare.decode(sheet.bytes); });
    state.SetLabel(Fixtures::sheet().origin.toStdString());
    // For information: the bare decoder writes into memory it keeps, where the window maps each sheet's
    // memory anew and gives it back with the sheet.
    Bench::addFigure({"opening a sheet without restart markers / bare libjpeg-turbo decode into kept memory",
                      m.ratio(), "", 0, Bench::msDetail(m) + ", " + Fixtures::sheet().origin.toStdString()});
}

void BM_OpenSheetPainted(benchmark::State &state)
{
    SheetFolder::returnFreedSheets(); // as the program runs
    const bool markers = state.range(0) == 1;
    const QByteArray &sheet = markers ? Fixtures::sheet().bytes : sheetWithoutRestartMarkers().bytes;
    // Two sheet files, so that every opening reads and decodes one.
    QTemporaryDir pictures;
    for (const char *name : {"01.jpg", "02.jpg"}) {
        QFile file(pictures.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(sheet) < 0) {
            state.SkipWithError("cannot write the sheets");
            return;
        }
    }
    QTemporaryDir config;
    TfMain::Startup startup;
    startup.placementFile = config.filePath(QStringLiteral("citymap-sheet.INI"));
    TfMain window(startup);
    window.setPicturesDir(pictures.path());
    if (!Fixtures::showPainted(window)) {
        state.SkipWithError("the window was not painted");
        return;
    }
    window.NavigatorClick(1);
    QApplication::processEvents();
    auto *map = window.findChild<MapScrollBox *>(QStringLiteral("ScrollBox1"));

    QScrollArea plain;
    auto *label = new QLabel;
    plain.setWidget(label);
    label->setPixmap(QPixmap::fromImage(BareDecode::picture(sheet)));
    label->adjustSize();
    plain.resize(window.size());
    if (!map || !Fixtures::showPaintedBeside(plain, window)) {
        state.SkipWithError("the plain viewer was not painted beside the window");
        return;
    }
    for (int i = 0; i < 5 && plain.viewport()->size() != map->visibleArea(); ++i) {
        plain.resize(plain.size() + map->visibleArea() - plain.viewport()->size());
        QApplication::processEvents();
    }

    int windowSheet = 1, plainSheet = 1;
    const Bench::Medians m = Bench::interleave(
        state,
        [&] {
            windowSheet = 3 - windowSheet;
            window.NavigatorClick(windowSheet);
            Fixtures::presentNow();
        },
        [&] {
            plainSheet = 3 - plainSheet;
            QFile file(pictures.filePath(QString::asprintf("%02d.jpg", plainSheet)));
            if (file.open(QIODevice::ReadOnly))
                label->setPixmap(QPixmap::fromImage(BareDecode::picture(file.readAll())));
            Fixtures::presentNow();
        },
        [] {}, [] { QApplication::processEvents(); });
    if (window.currentPictureFile().isEmpty())
        state.SkipWithError("the window did not open the sheet");
    state.SetLabel(Fixtures::sheet().origin.toStdString());
    Bench::addFigure({"sheet opened and painted / plain viewer (bare decode, QLabel in a QScrollArea)" +
                          std::string(markers ? "" : ", the sheet without restart markers") + " (" +
                          QApplication::platformName().toStdString() + ")",
                      m.ratio(), "", markers ? 0.5 : 1.0, Bench::msDetail(m)});
}

} // namespace

BENCHMARK(BM_OpenSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenVsBareDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(101);
BENCHMARK(BM_OpenSheetPainted)
    ->ArgName("restart_markers")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(61);
