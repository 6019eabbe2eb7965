#include "citymaperror.h"
#include "jpegdecoder.h"
#include "jpegwriter.h"

#include <QFile>
#include <QTest>

#include <cstring>

namespace {

// What a file's markers say about how it was written.
struct Layout
{
    int frame = 0;       // the frame header's marker: 0xC0 baseline, 0xC2 progressive, 0xC9/0xCA arithmetic
    QByteArray sampling; // per component, h in the high nibble and v in the low
    int adobe = -1;      // the colour transform in Adobe's marker; -1 without one
    int restarts = 0;    // restart markers in the scans' data
    int comments = 0;    // COM segments
    int scans = 0;
    int firstQuant = 0; // the first value of the first quantisation table
    int dcSymbols = 0;  // the symbols of the first Huffman table (a DC table); 0 without one
};

int byteAt(const QByteArray &bytes, qsizetype i)
{
    return i < bytes.size() ? uchar(bytes[i]) : -1;
}

// Walks the file's segments from SOI to EOI; a file that does not parse fails the test.
bool readLayout(const QByteArray &jpeg, Layout *layout)
{
    if (byteAt(jpeg, 0) != 0xFF || byteAt(jpeg, 1) != 0xD8)
        return false;
    bool sawQuant = false, sawHuffman = false;
    qsizetype pos = 2;
    while (pos + 2 <= jpeg.size()) {
        if (byteAt(jpeg, pos) != 0xFF)
            return false;
        const int marker = byteAt(jpeg, pos + 1);
        if (marker == 0xD9)
            return pos + 2 == jpeg.size();
        const int length = byteAt(jpeg, pos + 2) << 8 | byteAt(jpeg, pos + 3);
        const QByteArray segment = jpeg.mid(pos + 4, length - 2);
        pos += 2 + length;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            layout->frame = marker;
            for (int i = 0; i < byteAt(segment, 5); ++i)
                layout->sampling.append(segment[6 + 3 * i + 1]);
        } else if (marker == 0xFE) {
            ++layout->comments;
        } else if (marker == 0xEE && segment.startsWith("Adobe")) {
            layout->adobe = byteAt(segment, 11);
        } else if (marker == 0xDB && !sawQuant) {
            sawQuant = true;
            layout->firstQuant = byteAt(segment, 1);
        } else if (marker == 0xC4 && !sawHuffman) {
            sawHuffman = true;
            for (int i = 1; i <= 16; ++i)
                layout->dcSymbols += byteAt(segment, i);
        } else if (marker == 0xDA) {
            ++layout->scans;
            // The scan's data runs to the next marker that is neither a stuffed 0xFF nor a restart.
            while (pos + 1 < jpeg.size()) {
                if (byteAt(jpeg, pos) != 0xFF) {
                    ++pos;
                    continue;
                }
                const int next = byteAt(jpeg, pos + 1);
                if (next == 0x00) {
                    pos += 2;
                } else if (next >= 0xD0 && next <= 0xD7) {
                    ++layout->restarts;
                    pos += 2;
                } else if (next == 0xFF) {
                    ++pos;
                } else {
                    break;
                }
            }
        }
    }
    return false;
}

// A writer of 32 x 32 pixels at quality 90.
JpegWriter writer(JpegWriter::Stored stored = JpegWriter::Stored::YCbCr)
{
    JpegWriter w;
    w.size = QSize(32, 32);
    w.stored = stored;
    w.quality = 90;
    return w;
}

// A plain mid-grey picture: every sample 128, so every coefficient is 0 and optimised Huffman tables
// hold a single symbol.
QByteArray uniform(const JpegWriter &w, QString *error = nullptr)
{
    using Stored = JpegWriter::Stored;
    const size_t count = w.stored == Stored::Greyscale                          ? 1
                         : w.stored == Stored::Cmyk || w.stored == Stored::Ycck ? 4
                                                                                : 3;
    return w.write([count](int, int, unsigned char *samples) { std::memset(samples, 128, count); }, error);
}

// A picture red on its left half and blue on its right.
QImage halves(QImage::Format format)
{
    QImage image(32, 16, format);
    image.fill(Qt::red);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    return image;
}

bool near(QRgb actual, QColor expected)
{
    return qAbs(qRed(actual) - expected.red()) <= 12 && qAbs(qGreen(actual) - expected.green()) <= 12 &&
           qAbs(qBlue(actual) - expected.blue()) <= 12;
}

} // namespace

Q_DECLARE_METATYPE(JpegWriter)

/// The options land in the file as its markers say, libjpeg's refusals come back as its message,
/// and pictures come out in their own colours.
class tst_JpegWriter : public QObject
{
    Q_OBJECT

private slots:
    void optionsLandInFile_data();
    void optionsLandInFile();
    void reportsRefusal_data();
    void reportsRefusal();
    void writesImageColours_data();
    void writesImageColours();
    void growsPastFirstBuffer();
    void addsRestartMarkers_data();
    void addsRestartMarkers();
    void refusesRestartMarkersAsTheViewer_data();
    void refusesRestartMarkersAsTheViewer();
};

void tst_JpegWriter::optionsLandInFile_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QByteArray>("sampling");
    QTest::addColumn<int>("adobe");
    QTest::addColumn<int>("restarts");
    QTest::addColumn<int>("scans");
    QTest::addColumn<int>("firstQuant");
    QTest::addColumn<int>("dcSymbols");

    using Stored = JpegWriter::Stored;
    const QByteArray yuv420("\x22\x11\x11");
    // Quality 90 scales the standard tables by 20 %: the first luminance value 16 becomes 3. libjpeg's
    // standard DC table has 12 symbols.
    JpegWriter w = writer();
    QTest::newRow("baseline YCbCr 4:2:0") << uniform(w) << 0xC0 << yuv420 << -1 << 0 << 1 << 3 << 12;
    w.optimiseHuffman = true;
    QTest::newRow("optimised Huffman tables") << uniform(w) << 0xC0 << yuv420 << -1 << 0 << 1 << 3 << 1;
    w = writer();
    w.quality = 50;
    QTest::newRow("quality 50: the standard tables")
        << uniform(w) << 0xC0 << yuv420 << -1 << 0 << 1 << 16 << 12;
    w.quality = 100;
    QTest::newRow("quality 100: all ones") << uniform(w) << 0xC0 << yuv420 << -1 << 0 << 1 << 1 << 12;
    w = JpegWriter();
    w.size = QSize(32, 32);
    QTest::newRow("libjpeg's default quality 75") << uniform(w) << 0xC0 << yuv420 << -1 << 0 << 1 << 8 << 12;
    // Progressive files always get optimised tables; the simple progression has ten scans for YCbCr,
    // six for greyscale.
    w = writer();
    w.progressive = true;
    QTest::newRow("progressive") << uniform(w) << 0xC2 << yuv420 << -1 << 0 << 10 << 3 << 1;
    w = writer(Stored::Greyscale);
    w.progressive = true;
    QTest::newRow("greyscale progressive")
        << uniform(w) << 0xC2 << QByteArray("\x11") << -1 << 0 << 6 << 3 << 1;
    w = writer();
    w.scans = {{{0, 1, 2}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 0}, {{1}, 1, 63, 0, 0}, {{2}, 1, 63, 0, 0}};
    QTest::newRow("a scan script of its own") << uniform(w) << 0xC2 << yuv420 << -1 << 0 << 4 << 3 << 1;
    w = writer();
    w.arithmetic = true;
    QTest::newRow("arithmetic coding") << uniform(w) << 0xC9 << yuv420 << -1 << 0 << 1 << 3 << 0;
    w.progressive = true;
    QTest::newRow("arithmetic coding, progressive")
        << uniform(w) << 0xCA << yuv420 << -1 << 0 << 10 << 3 << 0;
    QTest::newRow("greyscale") << uniform(writer(Stored::Greyscale)) << 0xC0 << QByteArray("\x11") << -1 << 0
                               << 1 << 3 << 12;
    QTest::newRow("RGB: Adobe's marker, no transform")
        << uniform(writer(Stored::Rgb)) << 0xC0 << QByteArray("\x11\x11\x11") << 0 << 0 << 1 << 3 << 12;
    QTest::newRow("CMYK with Adobe's marker")
        << uniform(writer(Stored::Cmyk)) << 0xC0 << QByteArray("\x11\x11\x11\x11") << 0 << 0 << 1 << 3 << 12;
    w = writer(Stored::Cmyk);
    w.adobeMarker = false;
    QTest::newRow("CMYK without Adobe's marker")
        << uniform(w) << 0xC0 << QByteArray("\x11\x11\x11\x11") << -1 << 0 << 1 << 3 << 12;
    QTest::newRow("YCCK: Adobe's marker, transform 2")
        << uniform(writer(Stored::Ycck)) << 0xC0 << QByteArray("\x22\x11\x11\x22") << 2 << 0 << 1 << 3 << 12;
    w = writer(Stored::Ycck);
    w.adobeMarker = false;
    QTest::newRow("YCCK without Adobe's marker")
        << uniform(w) << 0xC0 << QByteArray("\x22\x11\x11\x22") << -1 << 0 << 1 << 3 << 12;
    w = writer();
    w.sampling = {{1, 1}, {1, 1}, {1, 1}};
    QTest::newRow("4:4:4") << uniform(w) << 0xC0 << QByteArray("\x11\x11\x11") << -1 << 0 << 1 << 3 << 12;
    w.sampling = {{4, 1}, {1, 1}, {1, 1}};
    QTest::newRow("4:1:1") << uniform(w) << 0xC0 << QByteArray("\x41\x11\x11") << -1 << 0 << 1 << 3 << 12;
    w.sampling = {{4, 2}};
    QTest::newRow("luma only, chroma keeps its default")
        << uniform(w) << 0xC0 << QByteArray("\x42\x11\x11") << -1 << 0 << 1 << 3 << 12;
    // 32 x 32 in 4:2:0 is 2 x 2 MCUs; greyscale 4 x 4 blocks. No marker follows the last interval.
    w = writer();
    w.restartInterval = 1;
    QTest::newRow("a restart after every MCU") << uniform(w) << 0xC0 << yuv420 << -1 << 3 << 1 << 3 << 12;
    w = writer();
    w.restartInRows = 1;
    QTest::newRow("a restart after every row of MCUs")
        << uniform(w) << 0xC0 << yuv420 << -1 << 1 << 1 << 3 << 12;
    w = writer(Stored::Greyscale);
    w.restartInterval = 1;
    QTest::newRow("greyscale, a restart after every block")
        << uniform(w) << 0xC0 << QByteArray("\x11") << -1 << 15 << 1 << 3 << 12;
}

void tst_JpegWriter::optionsLandInFile()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, frame);
    QFETCH(QByteArray, sampling);
    QFETCH(int, adobe);
    QFETCH(int, restarts);
    QFETCH(int, scans);
    QFETCH(int, firstQuant);
    QFETCH(int, dcSymbols);

    Layout layout;
    QVERIFY(readLayout(jpeg, &layout));
    QCOMPARE(layout.frame, frame);
    QCOMPARE(layout.sampling.toHex(), sampling.toHex());
    QCOMPARE(layout.adobe, adobe);
    QCOMPARE(layout.restarts, restarts);
    QCOMPARE(layout.scans, scans);
    QCOMPARE(layout.firstQuant, firstQuant);
    QCOMPARE(layout.dcSymbols, dcSymbols);
    QCOMPARE(JpegDecoder::decode(jpeg).size(), QSize(32, 32));
}

void tst_JpegWriter::reportsRefusal_data()
{
    QTest::addColumn<JpegWriter>("refused");
    QTest::addColumn<bool>("fromImage");
    QTest::addColumn<QString>("message");

    JpegWriter w = writer();
    w.size = QSize(0, 0);
    QTest::newRow("no pixels") << w << false << QStringLiteral("Empty JPEG image (DNL not supported)");
    w = writer();
    w.size = QSize(70000, 8);
    QTest::newRow("wider than libjpeg goes")
        << w << false << QStringLiteral("Maximum supported image dimension is 65500 pixels");
    w = writer();
    w.sampling = {{5, 1}};
    QTest::newRow("sampling over 4") << w << false << QStringLiteral("Bogus sampling factors");
    w = writer();
    w.scans = {{{0, 1, 2}, 0, 0, 0, 0}, {{3}, 1, 63, 0, 0}};
    QTest::newRow("a scan of a component the frame lacks")
        << w << false << QStringLiteral("Invalid scan script at entry 2");
    w = writer();
    w.scans = {{{0, 1, 2, 0, 1}, 0, 0, 0, 0}};
    QTest::newRow("a scan of five components")
        << w << false << QStringLiteral("Too many color components: 5, max 4");
    QTest::newRow("a QImage stored as CMYK")
        << writer(JpegWriter::Stored::Cmyk) << true << QStringLiteral("Unsupported color conversion request");
}

// A refusal gives no bytes and libjpeg's message, and takes nothing from the next write.
void tst_JpegWriter::reportsRefusal()
{
    QFETCH(JpegWriter, refused);
    QFETCH(bool, fromImage);
    QFETCH(QString, message);

    QString error;
    const QByteArray jpeg =
        fromImage ? refused.write(halves(QImage::Format_RGB32), &error) : uniform(refused, &error);
    QVERIFY(jpeg.isEmpty());
    QCOMPARE(error, message);

    QString next;
    QVERIFY(!writer().write(halves(QImage::Format_RGB32), &next).isEmpty());
    QCOMPARE(next, QString());
}

void tst_JpegWriter::writesImageColours_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<JpegWriter>("w");
    QTest::addColumn<QColor>("left");
    QTest::addColumn<QColor>("right");

    const QColor red(255, 0, 0), blue(0, 0, 255);
    QTest::newRow("RGB32 as YCbCr") << int(QImage::Format_RGB32) << writer() << red << blue;
    QTest::newRow("RGB32 as RGB") << int(QImage::Format_RGB32) << writer(JpegWriter::Stored::Rgb) << red
                                  << blue;
    QTest::newRow("ARGB32, taken as RGB32") << int(QImage::Format_ARGB32) << writer() << red << blue;
    QTest::newRow("RGB888, taken as RGB32") << int(QImage::Format_RGB888) << writer() << red << blue;
    // The light of red is 0.299 x 255, of blue 0.114 x 255.
    QTest::newRow("RGB32 as greyscale") << int(QImage::Format_RGB32) << writer(JpegWriter::Stored::Greyscale)
                                        << QColor(76, 76, 76) << QColor(29, 29, 29);
}

void tst_JpegWriter::writesImageColours()
{
    QFETCH(int, format);
    QFETCH(JpegWriter, w);
    QFETCH(QColor, left);
    QFETCH(QColor, right);

    QString error;
    const QByteArray jpeg = w.write(halves(QImage::Format(format)), &error);
    QCOMPARE(error, QString());
    const QImage picture = JpegDecoder::decode(jpeg);
    QCOMPARE(picture.size(), QSize(32, 16));
    for (const QPoint point : {QPoint(2, 2), QPoint(10, 13)})
        QVERIFY2(near(picture.pixel(point), left), qPrintable(QColor(picture.pixel(point)).name()));
    for (const QPoint point : {QPoint(21, 2), QPoint(29, 13)})
        QVERIFY2(near(picture.pixel(point), right), qPrintable(QColor(picture.pixel(point)).name()));
}

// A file much larger than the first 64 KiB of output comes out whole: noise on the left, plain blue on
// the right down to the last pixel.
void tst_JpegWriter::growsPastFirstBuffer()
{
    QImage image(1024, 1024, QImage::Format_RGB32);
    quint32 noise = 1;
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) {
            noise = noise * 1664525 + 1013904223;
            image.setPixel(x, y, x < 512 ? QRgb(0xFF000000 | noise >> 8) : qRgb(0, 0, 255));
        }
    JpegWriter w = writer();
    w.quality = 100;
    const QByteArray jpeg = w.write(image);
    QVERIFY2(jpeg.size() > 8 * 64 * 1024, qPrintable(QString::number(jpeg.size())));
    QVERIFY(jpeg.endsWith("\xFF\xD9"));
    const QImage picture = JpegDecoder::decode(jpeg);
    QCOMPARE(picture.size(), QSize(1024, 1024));
    for (const QPoint point : {QPoint(600, 8), QPoint(1016, 520), QPoint(1023, 1023)})
        QVERIFY2(near(picture.pixel(point), Qt::blue), qPrintable(QColor(picture.pixel(point)).name()));
}

void tst_JpegWriter::addsRestartMarkers_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("restarts"); // between the rows of MCUs
    QTest::addColumn<int>("adobe");

    // 32 x 32: two rows of 4:2:0 MCUs, four of 1 x 1 ones.
    JpegWriter w = writer();
    w.progressive = true;
    QTest::newRow("progressive YCbCr") << uniform(w) << 1 << -1;
    w = writer(JpegWriter::Stored::Cmyk);
    QTest::newRow("CMYK with Adobe's marker") << uniform(w) << 3 << 0;
    w.adobeMarker = false;
    QTest::newRow("CMYK without it") << uniform(w) << 3 << -1;
    // Comments are no part of the picture, and copying many of them once took quadratic time.
    QByteArray commented = uniform(writer());
    commented.insert(2, QByteArray("\xFF\xFE\x00\x02", 4).repeated(100000));
    QTest::newRow("100,000 comments") << commented << 1 << -1;
}

// The same picture, sequential, with a restart marker at every row of MCUs and no comments.
void tst_JpegWriter::addsRestartMarkers()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, restarts);
    QFETCH(int, adobe);

    QString error;
    const QByteArray marked = JpegWriter::withRestartMarkers(jpeg, &error);
    QCOMPARE(error, QString());
    Layout layout;
    QVERIFY(readLayout(marked, &layout));
    QCOMPARE(layout.frame, 0xC0);
    QCOMPARE(layout.scans, 1);
    QCOMPARE(layout.restarts, restarts);
    QCOMPARE(layout.adobe, adobe);
    QCOMPARE(layout.comments, 0);
    QCOMPARE(JpegDecoder::decode(marked), JpegDecoder::decode(jpeg));
}

void tst_JpegWriter::refusesRestartMarkersAsTheViewer_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QString>("message");

    QTest::newRow("60000 x 60000") << JpegWriter::withFrameSize(uniform(writer()), 60000, 60000)
                                   << QStringLiteral("Лист слишком велик: 60000 × 60000 точек");
    // 8 x 8 in three components: 240 for a baseline file, 51 + 1000 x 17 for these scans.
    QFile scans(QStringLiteral(CITYMAP_TEST_DATA "/many-scans-progressive.jpg"));
    QVERIFY(scans.open(QIODevice::ReadOnly));
    QTest::newRow("1001 scans") << scans.readAll()
                                << QStringLiteral("Лист слишком сложен: работы в 71,1 раза больше, чем у "
                                                  "обычного листа того же размера, а допустимо в 6 раз");
}

// A file the viewer refuses is not transcoded either, with the viewer's message.
void tst_JpegWriter::refusesRestartMarkersAsTheViewer()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(QString, message);

    QString error;
    QVERIFY(JpegWriter::withRestartMarkers(jpeg, &error).isEmpty());
    QCOMPARE(error, message);
}

QTEST_GUILESS_MAIN(tst_JpegWriter)
#include "tst_jpegwriter.moc"
