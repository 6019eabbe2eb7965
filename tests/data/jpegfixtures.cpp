// Writes the JPEG fixtures of tst_jpegdecoder into the current directory, or with --fuzz-seeds the
// extra seeds of fuzz/corpus/jpeg (files at the size and work limits, every colour space). The files
// are kept in the repository; run this only to remake them:
//   cmake --build build --target citymap-jpegfixtures
//   (cd tests/data && ../../build/tests/citymap-jpegfixtures)
//   (cd fuzz/corpus/jpeg && ../../../build/tests/citymap-jpegfixtures --fuzz-seeds)
#include "jpegwriter.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using Pixel = JpegWriter::Pixel;

// A writer at quality 90 of `width` x `height` pixels, YCbCr unless said otherwise.
static JpegWriter options(int width, int height, JpegWriter::Stored stored = JpegWriter::Stored::YCbCr)
{
    JpegWriter writer;
    writer.size = QSize(width, height);
    writer.stored = stored;
    writer.quality = 90;
    return writer;
}

// Ends the program when the writer returns nothing, so callers can use the bytes unchecked.
static QByteArray compress(const JpegWriter &writer, const Pixel &pixel)
{
    QString error;
    const QByteArray bytes = writer.write(pixel, &error);
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "cannot compress: %s\n", qPrintable(error));
        std::exit(1);
    }
    return bytes;
}

// Returns the offset of the 0xFF byte, so cutting the file there drops the marker too. The search
// starts at 2, past the start-of-image marker, and a marker that is not found ends the program.
static qsizetype findMarker(const QByteArray &b, unsigned char marker)
{
    for (qsizetype i = 2; i + 1 < b.size(); ++i)
        if (uchar(b[i]) == 0xFF && uchar(b[i + 1]) == marker)
            return i;
    std::fprintf(stderr, "marker %02x not found\n", marker);
    std::exit(1);
}

static void write(const char *name, const QByteArray &b)
{
    QFile file(QString::fromUtf8(name));
    // A short write counts as a failure, so a partial fixture is reported and not passed over.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(b) != b.size()) {
        std::fprintf(stderr, "cannot write %s\n", name);
        std::exit(1);
    }
    std::printf("%s: %lld bytes\n", name, static_cast<long long>(b.size()));
}

static void quadrants(int x, int y, unsigned char *out)
{
    static const unsigned char colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // The row adds 2 and the column 1: pixel (40, 20) gives 2 + 1 = 3, white, and (10, 20) gives
    // 2, blue.
    std::memcpy(out, colours[(y >= 16 ? 2 : 0) + (x >= 32 ? 1 : 0)], 3);
}

// A progressive colour file of 8 x 8 pixels with exactly `total` scans: one DC scan, then the AC
// coefficients of each component one at a time, each refined in as many passes as the count needs.
static QByteArray withScans(int total)
{
    JpegWriter o = options(8, 8);
    // Without subsampling, 8 x 8 pixels make exactly one block per component.
    o.sampling = {{1, 1}, {1, 1}, {1, 1}};
    // The fields are the components, the first and last coefficient, and the previous and current
    // bit position. Only a DC scan may hold several components in a progressive file, so each AC
    // scan below names one.
    o.scans.append({{0, 1, 2}, 0, 0, 0, 0});
    const int places = 3 * 63;
    const int ac = total - 1;
    for (int place = 0; place < places; ++place) {
        // Spreads the scans evenly and gives the remainder to the first places. For 1000 scans,
        // 999 are AC: 999 / 189 is 5 with 54 left over, so 54 places get 6 passes and 135 get 5,
        // which is 324 + 675 = 999.
        const int passes = ac / places + (place < ac % places ? 1 : 0);
        const int comp = place / 63;
        const int coef = 1 + place % 63;
        for (int p = 0; p < passes; ++p) {
            // The first pass must have a previous position of 0, and each later one takes up where
            // the last stopped, one bit lower. Five passes give (0, 4), (4, 3), (3, 2), (2, 1) and
            // (1, 0), so the last one completes the coefficient.
            const int ah = p == 0 ? 0 : passes - p;
            const int al = passes - p - 1;
            o.scans.append({{comp}, coef, coef, ah, al});
        }
    }
    return compress(o, [](int x, int y, unsigned char *out) {
        out[0] = static_cast<unsigned char>(x * 30);
        out[1] = static_cast<unsigned char>(y * 30);
        out[2] = 128;
    });
}

static void fuzzSeeds()
{
    // The size claims below reuse this small picture, so the files stay small however many pixels
    // their headers announce.
    const QByteArray small = compress(options(61, 45), quadrants);
    write("at-pixel-limit-16384x16384.jpg", JpegWriter::withFrameSize(small, 16384, 16384));
    // One column more than the file before, which is 16384 pixels over 2^28.
    write("over-pixel-limit-16385x16384.jpg", JpegWriter::withFrameSize(small, 16385, 16384));
    write("claims-60000x60000.jpg", JpegWriter::withFrameSize(small, 60000, 60000));
    // 64 x 64 greyscale, progressive: 18368 of 30720 units of work, each repeat of its last scan
    // 5056 more.
    JpegWriter greyOptions = options(64, 64, JpegWriter::Stored::Greyscale);
    greyOptions.progressive = true;
    const QByteArray grey = compress(
        greyOptions, [](int x, int y, unsigned char *out) { *out = static_cast<unsigned char>(x ^ y); });
    // Two repeats make 18368 + 2 * 5056 = 28480 units, within 30720; the third makes 33536 and
    // goes over.
    write("at-work-limit-progressive.jpg", JpegWriter::withLastScanRepeated(grey, 2));
    write("over-work-limit-progressive.jpg", JpegWriter::withLastScanRepeated(grey, 3));
    // Sets four bytes per pixel, as both four-component files need; at 32 pixels a side the ramps
    // reach 124.
    const auto inks = [](int x, int y, unsigned char *out) {
        out[0] = static_cast<unsigned char>(x * 4);
        out[1] = static_cast<unsigned char>(y * 4);
        out[2] = 0;
        out[3] = 255;
    };
    write("ycck.jpg", compress(options(32, 32, JpegWriter::Stored::Ycck), inks));
    JpegWriter cmykProgressive = options(32, 32, JpegWriter::Stored::Cmyk);
    cmykProgressive.progressive = true;
    write("cmyk-progressive.jpg", compress(cmykProgressive, inks));
    JpegWriter restarts = options(61, 45);
    restarts.restartInterval = 1;
    write("restart-every-mcu.jpg", compress(restarts, quadrants));
    // Large enough to be decoded in bands: 512 x 512, 4:2:0, a restart marker every row of MCUs.
    JpegWriter banded = options(512, 512);
    banded.quality = 20;
    banded.restartInRows = 1;
    write("banded-512x512.jpg", compress(banded, [](int x, int y, unsigned char *out) {
              // The divisors keep the ramps within a byte: 511 / 2 and 1022 / 4 both give 255.
              out[0] = static_cast<unsigned char>(x / 2);
              out[1] = static_cast<unsigned char>(y / 2);
              out[2] = static_cast<unsigned char>((x + y) / 4);
          }));
    JpegWriter arithmetic = options(61, 45);
    arithmetic.progressive = true;
    arithmetic.arithmetic = true;
    write("arithmetic-progressive.jpg", compress(arithmetic, quadrants));
    JpegWriter luma = options(61, 45);
    luma.sampling = {{4, 2}};
    write("luma-sampled-4x1.jpg", compress(luma, quadrants));
}

int main(int argc, char **argv)
{
    // The seeds replace the ordinary fixtures in a run and are not added to them. Both sets have a
    // claims-60000x60000.jpg, so they need separate directories.
    if (argc > 1 && std::strcmp(argv[1], "--fuzz-seeds") == 0) {
        fuzzSeeds();
        return 0;
    }
    const QByteArray baseline = compress(options(61, 45), quadrants);
    write("quadrants-61x45.jpg", baseline);
    JpegWriter progressive = options(61, 45);
    progressive.progressive = true;
    write("quadrants-progressive.jpg", compress(progressive, quadrants));
    write("gray-100.jpg", compress(options(24, 16, JpegWriter::Stored::Greyscale),
                                   [](int, int, unsigned char *out) { *out = 100; }));

    // Starts with the PNG signature where a JPEG has its start-of-image marker.
    write("not-a-jpeg.jpg", QByteArray("\x89PNG\r\n\x1a\nThis file is not a JPEG picture.\n"));
    write("empty.jpg", {});

    // 0xDA starts the scan, so the headers are whole but no image data follows.
    write("truncated-before-scan.jpg", baseline.left(findMarker(baseline, 0xDA)));

    // Halving y moves the colour change from row 16 to row 32, which makes four equal quadrants of
    // 32 x 32.
    const QByteArray square =
        compress(options(64, 64), [](int x, int y, unsigned char *out) { quadrants(x, y / 2, out); });
    const qsizetype squareScan = findMarker(square, 0xDA);
    // Keeps a quarter of the bytes from the scan marker on, so decoding can begin but the data
    // runs out.
    write("truncated-after-header.jpg", square.left(squareScan + (square.size() - squareScan) / 4));
    QByteArray corrupt = square;
    const qsizetype middle = squareScan + (corrupt.size() - squareScan) / 2;
    // Every byte turns into 0xFF, except one that already is, which turns into 0, so all 16 are
    // sure to change.
    for (qsizetype i = middle; i < middle + 16; ++i)
        corrupt[i] = uchar(corrupt[i]) == 0xFF ? '\x00' : '\xFF';
    write("corrupt-scan-data.jpg", corrupt);
    QByteArray junk = square.chopped(2); // without its EOI marker
    // A quantization table segment: the length 0x43 is 67, made of 2 length bytes, the table byte
    // and 64 entries. The table byte 0x0F asks for table 15, while JPEG has only 0 to 3. The
    // explicit size 5 is needed because of the zero byte inside the literal.
    junk.append("\xFF\xDB\x00\x43\x0F", 5);
    junk.append(64, '\x01');
    write("bad-table-after-image.jpg", junk);

    write("too-big-header.jpg", JpegWriter::withFrameSize(baseline, 30000, 30000));
    write("claims-60000x60000.jpg", JpegWriter::withFrameSize(baseline, 60000, 60000));
    // Only about a million pixels, so it is the side, the longest a 16-bit field can hold, that
    // stands out and not the area.
    write("over-max-dimension.jpg", JpegWriter::withFrameSize(baseline, 65535, 16));
    write("zero-width-header.jpg", JpegWriter::withFrameSize(baseline, 0, 45));

    // The two files differ by a single scan, one on each side of the step from 1000 to 1001.
    write("thousand-scans-progressive.jpg", withScans(1000));
    write("many-scans-progressive.jpg", withScans(1001));

    write("cmyk.jpg", compress(options(16, 16, JpegWriter::Stored::Cmyk),
                               [](int, int, unsigned char *out) { std::memset(out, 40, 4); }));
    return 0;
}
