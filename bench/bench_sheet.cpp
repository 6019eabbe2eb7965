// Opening a map sheet as the window does (read the file, decode it, install the picture) against
// libjpeg-turbo decoding the same bytes into a buffer allocated once, the least any viewer could do.
#include "fixtures.h"
#include "imagewidget.h"
#include "jpegdecoder.h"
#include "ratio.h"
#include "sheetfile.h"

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
    image.setPicture(JpegDecoder::decode(SheetFile::readSheetFile(Fixtures::sheet().path)));
    benchmark::DoNotOptimize(image.picture().constBits());
}

void BM_OpenSheet(benchmark::State &state)
{
    ImageWidget image;
    for (auto _ : state)
        openSheet(image);
    state.SetLabel(Fixtures::sheet().origin.toStdString());
}

void BM_BareDecode(benchmark::State &state)
{
    BareDecoder bare;
    for (auto _ : state)
        bare.decode(Fixtures::sheet().bytes);
    state.SetLabel(Fixtures::sheet().origin.toStdString());
}

void BM_OpenVsBareDecode(benchmark::State &state)
{
    ImageWidget image;
    BareDecoder bare;
    const Bench::Medians m = Bench::interleave(
        state, [&] { openSheet(image); }, [&] { bare.decode(Fixtures::sheet().bytes); });
    state.SetLabel(Fixtures::sheet().origin.toStdString());
    Bench::addFigure({"opening a sheet / bare libjpeg-turbo decode", m.ratio(), "", 1.10,
                      Bench::msDetail(m) + ", " + Fixtures::sheet().origin.toStdString()});
}

} // namespace

BENCHMARK(BM_OpenSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenVsBareDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(101);
