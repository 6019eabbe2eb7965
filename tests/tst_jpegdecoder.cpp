#include "citymaperror.h"
#include "jpegbands.h"
#include "jpegdecoder.h"
#include "jpegwriter.h"
#include "sheetfolder.h"
#include "sheetlimits.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define CITYMAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CITYMAP_ASAN 1
#endif
#endif

#include <jpeglib.h>

#include <jerror.h>

namespace {

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(CITYMAP_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The message decode() fails with, or an empty string when it succeeds.
QString failureOf(QByteArrayView data)
{
    try {
        JpegDecoder::decode(data);
    } catch (const CitymapError &error) {
        return error.message();
    }
    return QString();
}

QString jpegError(int code)
{
    return QStringLiteral("JPEG error #%1").arg(code);
}

bool near(QRgb actual, QColor expected, int tolerance)
{
    return qAbs(qRed(actual) - expected.red()) <= tolerance &&
           qAbs(qGreen(actual) - expected.green()) <= tolerance &&
           qAbs(qBlue(actual) - expected.blue()) <= tolerance;
}

// The writer of the files made here: 64 x 48 pixels at quality 90, YCbCr 4:2:0 unless a test says
// otherwise.
JpegWriter testWriter()
{
    JpegWriter writer;
    writer.size = QSize(64, 48);
    writer.quality = 90;
    return writer;
}

// The samples of `colour` as `stored` takes them in. For the inks black takes what the three lights
// share and the colour inks the rest, stored inverted as Adobe's files hold them when the marker is
// written.
void store(QColor colour, const JpegWriter &writer, unsigned char *out)
{
    switch (writer.stored) {
    case JpegWriter::Stored::Greyscale:
        out[0] = uchar(qGray(colour.rgb()));
        return;
    case JpegWriter::Stored::Rgb:
    case JpegWriter::Stored::YCbCr:
        out[0] = uchar(colour.red());
        out[1] = uchar(colour.green());
        out[2] = uchar(colour.blue());
        return;
    case JpegWriter::Stored::Cmyk:
    case JpegWriter::Stored::Ycck:
        const int light = qMax(colour.red(), qMax(colour.green(), colour.blue()));
        const auto part = [light](int value) { return light == 0 ? 0 : 255 * (light - value) / light; };
        const int ink[4] = {part(colour.red()), part(colour.green()), part(colour.blue()), 255 - light};
        for (int i = 0; i < 4; ++i)
            out[i] = uchar(writer.adobeMarker ? 255 - ink[i] : ink[i]);
        return;
    }
}

// Four quarters: red top left, green top right, blue bottom left, grey (100, 100, 100) bottom right.
QByteArray quarters(const JpegWriter &writer)
{
    const QSize size = writer.size;
    QString error;
    const QByteArray jpeg = writer.write(
        [&](int x, int y, unsigned char *out) {
            const bool right = x >= size.width() / 2;
            const QColor colour = y < size.height() / 2 ? (right ? QColor(0, 255, 0) : QColor(255, 0, 0))
                                                        : (right ? QColor(100, 100, 100) : QColor(0, 0, 255));
            store(colour, writer, out);
        },
        &error);
    if (jpeg.isEmpty())
        qFatal("cannot write a test file: %s", qPrintable(error));
    return jpeg;
}

// A plain greyscale file of 61 x 45 pixels, whose frame size the refusal tests rewrite.
QByteArray smallBaseline()
{
    JpegWriter writer = testWriter();
    writer.size = QSize(61, 45);
    writer.stored = JpegWriter::Stored::Greyscale;
    return quarters(writer);
}

// A progressive greyscale file of 64 x 64 pixels: 8 x 8 blocks, six scans.
QByteArray progressiveGrey()
{
    JpegWriter writer = testWriter();
    writer.size = QSize(64, 64);
    writer.stored = JpegWriter::Stored::Greyscale;
    writer.progressive = true;
    return quarters(writer);
}

// The resident memory of this process, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

class tst_JpegDecoder : public QObject
{
    Q_OBJECT

private slots:
    // Freed pictures go back to the system as in the program.
    void initTestCase() { SheetFolder::returnFreedSheets(); }
    void decodes_data();
    void decodes();
    void showsDamagedData_data();
    void showsDamagedData();
    void fails_data();
    void fails();
    void opensEveryKind_data();
    void opensEveryKind();
    void refusesTooLarge_data();
    void refusesTooLarge();
    void decodesWithinItsMemory();
    void opensAtPixelLimit();
    void refusesWhatCannotBeAllocated_data();
    void refusesWhatCannotBeAllocated();
    void countsDecodingWork_data();
    void countsDecodingWork();
    void decodesInBandsToTheSamePixels_data();
    void decodesInBandsToTheSamePixels();
    void decodesInBandsPastOtherSegments();
    void decodesDamagedBandsInOneGo_data();
    void decodesDamagedBandsInOneGo();
    void decodesInOneGoWhenBandsCannotBeQueued();
    void readsNoFurtherThanSheetNeeds();
    void givesPixelMemoryBack();
};

void tst_JpegDecoder::decodes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    const QString baseline = QStringLiteral("quadrants-61x45.jpg");
    const QString progressive = QStringLiteral("quadrants-progressive.jpg");
    QTest::newRow("baseline top left") << baseline << QSize(61, 45) << QPoint(16, 8) << QColor(255, 0, 0);
    QTest::newRow("baseline top right") << baseline << QSize(61, 45) << QPoint(48, 8) << QColor(0, 255, 0);
    QTest::newRow("baseline bottom left") << baseline << QSize(61, 45) << QPoint(16, 32) << QColor(0, 0, 255);
    QTest::newRow("baseline last pixel")
        << baseline << QSize(61, 45) << QPoint(60, 44) << QColor(255, 255, 255);
    QTest::newRow("progressive top right")
        << progressive << QSize(61, 45) << QPoint(48, 8) << QColor(0, 255, 0);
    QTest::newRow("progressive last pixel")
        << progressive << QSize(61, 45) << QPoint(60, 44) << QColor(255, 255, 255);
    QTest::newRow("grayscale") << QStringLiteral("gray-100.jpg") << QSize(24, 16) << QPoint(23, 15)
                               << QColor(100, 100, 100);
    // Adobe's inverted inks, all four at 40: hardly any light.
    QTest::newRow("CMYK") << QStringLiteral("cmyk.jpg") << QSize(16, 16) << QPoint(15, 15) << QColor(6, 6, 6);
}

void tst_JpegDecoder::decodes()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);

    const QImage picture = JpegDecoder::decode(fixture(file));
    QCOMPARE(picture.size(), size);
    QCOMPARE(picture.format(), QImage::Format_RGB32);
    QVERIFY2(
        near(picture.pixel(point), colour, 12),
        qPrintable(QColor(picture.pixel(point)).name() + QStringLiteral(" instead of ") + colour.name()));
    // Format_RGB32 holds 0xFF in the top byte of every pixel; anything else paints wrongly.
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            QVERIFY2(qAlpha(line[x]) == 0xFF, qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
    }
}

void tst_JpegDecoder::showsDamagedData_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QColor>("bottomRight");

    // The square fixtures are red, green, blue and white quarters; data lost at the end shows grey.
    QTest::newRow("cut short in the scan")
        << QStringLiteral("truncated-after-header.jpg") << QColor(128, 128, 128);
    QTest::newRow("corrupt scan data") << QStringLiteral("corrupt-scan-data.jpg") << QColor();
    QTest::newRow("bad table after the image")
        << QStringLiteral("bad-table-after-image.jpg") << QColor(Qt::white);
}

void tst_JpegDecoder::showsDamagedData()
{
    QFETCH(QString, file);
    QFETCH(QColor, bottomRight);

    QImage picture;
    try {
        picture = JpegDecoder::decode(fixture(file));
    } catch (const CitymapError &error) {
        QFAIL(qPrintable(error.message()));
    }
    QCOMPARE(picture.size(), QSize(64, 64));
    QVERIFY(near(picture.pixel(8, 8), Qt::red, 12));
    if (bottomRight.isValid())
        QVERIFY2(near(picture.pixel(60, 60), bottomRight, 12),
                 qPrintable(QColor(picture.pixel(60, 60)).name()));
}

void tst_JpegDecoder::fails_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("code");

    QTest::newRow("not a JPEG") << QStringLiteral("not-a-jpeg.jpg") << int(JERR_NO_SOI);
    QTest::newRow("empty file") << QStringLiteral("empty.jpg") << int(JERR_INPUT_EMPTY);
    QTest::newRow("cut before the first scan")
        << QStringLiteral("truncated-before-scan.jpg") << int(JERR_SOF_NO_SOS);
    QTest::newRow("zero width") << QStringLiteral("zero-width-header.jpg") << int(JERR_EMPTY_IMAGE);
}

void tst_JpegDecoder::fails()
{
    QFETCH(QString, file);
    QFETCH(int, code);

    QCOMPARE(failureOf(fixture(file)), jpegError(code));
}

void tst_JpegDecoder::opensEveryKind_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QColor>("topLeft");
    QTest::addColumn<QColor>("topRight");
    QTest::addColumn<QColor>("bottomLeft");
    QTest::addColumn<QColor>("bottomRight");

    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), grey(100, 100, 100);
    const auto colour = [&](const char *name, JpegWriter writer) {
        QTest::newRow(name) << quarters(writer) << red << green << blue << grey;
    };
    // Greyscale keeps the light of each colour: (11 R + 16 G + 5 B) / 32.
    const auto greyscale = [&](const char *name, JpegWriter writer) {
        writer.stored = JpegWriter::Stored::Greyscale;
        QTest::newRow(name) << quarters(writer) << QColor(87, 87, 87) << QColor(127, 127, 127)
                            << QColor(39, 39, 39) << grey;
    };
    JpegWriter w = testWriter();
    colour("baseline 4:2:0", w);
    w.progressive = true;
    colour("progressive 4:2:0", w);
    w = testWriter();
    w.sampling = {{1, 1}, {1, 1}, {1, 1}};
    colour("baseline 4:4:4", w);
    w.progressive = true;
    colour("progressive 4:4:4", w);
    w = testWriter();
    w.sampling = {{2, 1}, {1, 1}, {1, 1}};
    colour("4:2:2", w);
    w.sampling = {{1, 2}, {1, 1}, {1, 1}};
    colour("4:4:0", w);
    w.sampling = {{4, 1}, {1, 1}, {1, 1}};
    colour("4:1:1", w);
    w.sampling = {{3, 1}, {1, 1}, {1, 1}};
    colour("luma sampled three times across", w);
    w.sampling = {{1, 1}, {2, 2}, {1, 1}};
    colour("one chroma component sampled finer than luma", w);
    w = testWriter();
    w.stored = JpegWriter::Stored::Rgb;
    colour("stored as RGB", w);
    w = testWriter();
    greyscale("greyscale", w);
    w.progressive = true;
    greyscale("greyscale progressive", w);
    w = testWriter();
    w.stored = JpegWriter::Stored::Cmyk;
    colour("CMYK, Adobe's inverted inks", w);
    w.progressive = true;
    colour("CMYK progressive", w);
    w = testWriter();
    w.stored = JpegWriter::Stored::Cmyk;
    w.adobeMarker = false;
    colour("CMYK, plain inks without Adobe's marker", w);
    w = testWriter();
    w.stored = JpegWriter::Stored::Ycck;
    colour("YCCK", w);
    w.progressive = true;
    colour("YCCK progressive", w);
    w = testWriter();
    w.restartInterval = 1;
    colour("a restart marker after every MCU", w);
    w.progressive = true;
    colour("restart markers, progressive", w);
    w = testWriter();
    w.restartInRows = 1;
    colour("a restart marker after every row of MCUs", w);
    w.stored = JpegWriter::Stored::Greyscale;
    greyscale("restart markers, greyscale", w);
    w = testWriter();
    w.arithmetic = true;
    colour("arithmetic coding", w);
    w.progressive = true;
    colour("arithmetic coding, progressive", w);
}

void tst_JpegDecoder::opensEveryKind()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(QColor, topLeft);
    QFETCH(QColor, topRight);
    QFETCH(QColor, bottomLeft);
    QFETCH(QColor, bottomRight);

    const QImage picture = JpegDecoder::decode(jpeg);
    QCOMPARE(picture.size(), QSize(64, 48));
    QCOMPARE(picture.format(), QImage::Format_RGB32);
    const QList<QPair<QPoint, QColor>> expected = {
        {{16, 12}, topLeft}, {{48, 12}, topRight}, {{16, 36}, bottomLeft}, {{48, 36}, bottomRight}};
    for (const auto &[point, colour] : expected)
        QVERIFY2(near(picture.pixel(point), colour, 12),
                 qPrintable(QStringLiteral("%1,%2: %3 instead of %4")
                                .arg(point.x())
                                .arg(point.y())
                                .arg(QColor(picture.pixel(point)).name(), colour.name())));
    QCOMPARE(qAlpha(picture.pixel(63, 47)), 0xFF);
}

void tst_JpegDecoder::refusesTooLarge_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<qint64>("budget"); // the memory a decode may take; 0 for half of the machine's
    QTest::addColumn<QString>("message");

    const QByteArray small = smallBaseline();
    QTest::newRow("60000 x 60000") << JpegWriter::withFrameSize(small, 60000, 60000) << qint64(0)
                                   << QStringLiteral("Лист /карта/07.jpg слишком велик: 60000 × 60000 точек");
    QTest::newRow("one column over 16384 x 16384")
        << JpegWriter::withFrameSize(small, 16385, 16384) << qint64(0)
        << QStringLiteral("Лист /карта/07.jpg слишком велик: 16385 × 16384 точек");
    QTest::newRow("one row over 16384 x 16384")
        << JpegWriter::withFrameSize(small, 16384, 16385) << qint64(0)
        << QStringLiteral("Лист /карта/07.jpg слишком велик: 16384 × 16385 точек");
    // 65500 x 4099 is 268,484,500 pixels, 16384 x 16384 is 268,435,456.
    QTest::newRow("narrow but over the pixels")
        << JpegWriter::withFrameSize(small, 65500, 4099) << qint64(0)
        << QStringLiteral("Лист /карта/07.jpg слишком велик: 65500 × 4099 точек");
    QTest::newRow("wider than libjpeg allows")
        << JpegWriter::withFrameSize(small, 65535, 16) << qint64(0)
        << QStringLiteral("Лист /карта/07.jpg слишком велик: 65535 × 16 точек");
    // 64 x 64 greyscale: 64 blocks, a baseline file's work 80 x 64 = 5120, six times that allowed;
    // the six scans cost 64 x (17 + 21 + 74 + 79 + 17 + 79) = 18368, each repeat of the last 64 x 79 =
    // 5056: 33536 in all, 6.55 times 5120.
    QTest::newRow("progressive, last scan repeated three more times")
        << JpegWriter::withLastScanRepeated(progressiveGrey(), 3) << qint64(0)
        << QStringLiteral("Лист /карта/07.jpg слишком сложен: работы в 6,6 раза больше, чем у обычного "
                          "листа того же размера, а допустимо в 6 раз");
    // 8 x 8 in three components: 3 blocks, 240 for a baseline file; the DC scan costs 3 x 17 and each
    // AC scan of one coefficient 17: 51 + 1000 x 17 = 17051, 71.05 times 240, and 51 + 999 x 17 = 17034.
    QTest::newRow("1001 scans") << fixture(QStringLiteral("many-scans-progressive.jpg")) << qint64(0)
                                << QStringLiteral("Лист /карта/07.jpg слишком сложен: работы в 71,1 раза "
                                                  "больше, чем у обычного листа того же размера, а допустимо "
                                                  "в 6 раз");
    QTest::newRow("1000 scans") << fixture(QStringLiteral("thousand-scans-progressive.jpg")) << qint64(0)
                                << QStringLiteral("Лист /карта/07.jpg слишком сложен: работы в 71,0 раза "
                                                  "больше, чем у обычного листа того же размера, а допустимо "
                                                  "в 6 раз");
    // A progressive CMYK sheet of 16384 x 16384 holds its picture (1 GiB) and the coefficients of four
    // full-size components, 2048 x 2048 blocks of 128 bytes each (2 GiB).
    JpegWriter cmyk = testWriter();
    cmyk.size = QSize(64, 64);
    cmyk.stored = JpegWriter::Stored::Cmyk;
    cmyk.progressive = true;
    QTest::newRow("progressive CMYK 16384 x 16384, 2 GiB to take")
        << JpegWriter::withFrameSize(quarters(cmyk), 16384, 16384) << (qint64(2) << 30)
        << QStringLiteral("Для листа /карта/07.jpg не хватает памяти: нужно около 3072 МБ, а можно взять "
                          "не больше 2048 МБ, половину памяти компьютера");
    // 64 x 64 greyscale, progressive: 16384 bytes of picture, 64 blocks of coefficients.
    QTest::newRow("one byte short of the memory") << progressiveGrey() << qint64(24575)
                                                  << QStringLiteral("Для листа /карта/07.jpg не хватает "
                                                                    "памяти: нужно около 1 МБ, а можно "
                                                                    "взять не больше 1 МБ, половину "
                                                                    "памяти компьютера");
}

void tst_JpegDecoder::refusesTooLarge()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(qint64, budget);
    QFETCH(QString, message);

    const qint64 memory = budget > 0 ? budget : SheetLimits::memoryBudget();
    try {
        JpegDecoder::decode(jpeg, QStringLiteral("/карта/07.jpg"), nullptr, JpegDecoder::Passes::Bands,
                            memory);
        QFAIL("decoded");
    } catch (const CitymapError &error) {
        QCOMPARE(error.message(), message);
    }
    try {
        JpegDecoder::decode(jpeg, QString(), nullptr, JpegDecoder::Passes::Bands, memory);
        QFAIL("decoded");
    } catch (const CitymapError &error) {
        QCOMPARE(error.message(), QString(message).remove(QStringLiteral(" /карта/07.jpg")));
    }
}

// What a decode takes at its peak is foreseen from the header, and a decode that takes no more than
// it may goes ahead.
void tst_JpegDecoder::decodesWithinItsMemory()
{
    const QByteArray jpeg = progressiveGrey();
    JpegDecoder::Work work;
    const QImage picture = JpegDecoder::decode(jpeg, QString(), &work, JpegDecoder::Passes::Bands, 24576);
    QCOMPARE(picture.size(), QSize(64, 64));
    QCOMPARE(work.memory, qint64(24576));
}

// A gigabyte of pixels: the header of a small file claims 16384 x 16384, and the missing data decodes
// grey.
void tst_JpegDecoder::opensAtPixelLimit()
{
    const QImage picture = JpegDecoder::decode(JpegWriter::withFrameSize(smallBaseline(), 16384, 16384));
    QCOMPARE(picture.size(), QSize(16384, 16384));
    QVERIFY(near(picture.pixel(16383, 16383), QColor(128, 128, 128), 2));
}

void tst_JpegDecoder::refusesWhatCannotBeAllocated_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("needed"); // MiB

    QTest::newRow("baseline: its pixels") << JpegWriter::withFrameSize(smallBaseline(), 16384, 16384) << 1024;
    // libjpeg holds a progressive file's coefficients, 512 MiB here, before any pixel is decoded.
    QTest::newRow("progressive: libjpeg's coefficients")
        << JpegWriter::withFrameSize(progressiveGrey(), 16384, 16384) << 1024 + 512;
}

// With no room left for a gigabyte of pixels, a sheet that fits the limits is refused for the memory it
// needs all the same, and the next one opens.
void tst_JpegDecoder::refusesWhatCannotBeAllocated()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, needed);

#ifdef CITYMAP_ASAN
    QSKIP("AddressSanitizer needs the address space this test takes away");
#endif
    QFile statm(QStringLiteral("/proc/self/statm"));
    QVERIFY(statm.open(QIODevice::ReadOnly));
    const qint64 mapped = statm.readAll().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
    QVERIFY(mapped > 0);
    rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(mapped + (qint64(256) << 20));
    QCOMPARE(::setrlimit(RLIMIT_AS, &tight), 0);
    QString message;
    try {
        JpegDecoder::decode(jpeg, QStringLiteral("/карта/07.jpg"));
    } catch (const CitymapError &error) {
        message = error.message();
    }
    QCOMPARE(::setrlimit(RLIMIT_AS, &saved), 0);
    QCOMPARE(message,
             QStringLiteral("Для листа /карта/07.jpg не хватает памяти: нужно около %1 МБ").arg(needed));
    QCOMPARE(JpegDecoder::decode(smallBaseline()).size(), QSize(61, 45));
}

void tst_JpegDecoder::countsDecodingWork_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("allowed");
    QTest::addColumn<qint64>("memory"); // the picture at 4 bytes a pixel, with 128 per block held

    // Each scan costs, per block it covers, 16 and one per coefficient; a baseline file 80 per block,
    // and six times that is allowed.
    JpegWriter grey = testWriter();
    grey.size = QSize(64, 64);
    grey.stored = JpegWriter::Stored::Greyscale;
    QTest::newRow("greyscale baseline, 64 blocks")
        << quarters(grey) << qint64(5120) << qint64(30720) << qint64(16384);
    QTest::newRow("greyscale progressive")
        << progressiveGrey() << qint64(18368) << qint64(30720) << qint64(16384 + 64 * 128);
    QTest::newRow("progressive, last scan repeated twice more")
        << JpegWriter::withLastScanRepeated(progressiveGrey(), 2) << qint64(28480) << qint64(30720)
        << qint64(16384 + 64 * 128);
    // 64 x 48 in 4:2:0: 4 x 3 MCUs of six blocks; luma 48 blocks, each chroma component 12.
    JpegWriter colour = testWriter();
    QTest::newRow("colour baseline, 72 blocks")
        << quarters(colour) << qint64(5760) << qint64(34560) << qint64(64 * 48 * 4);
    // DC 72 x 17 twice, luma 48 x (21 + 74 + 79 + 79), chroma 2 x 12 x (79 + 79).
    colour.progressive = true;
    QTest::newRow("colour progressive")
        << quarters(colour) << qint64(18384) << qint64(34560) << qint64(64 * 48 * 4 + 72 * 128);
}

void tst_JpegDecoder::countsDecodingWork()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(qint64, done);
    QFETCH(qint64, allowed);
    QFETCH(qint64, memory);

    JpegDecoder::Work work;
    JpegDecoder::decode(jpeg, QString(), &work);
    // The scan headers foretell what libjpeg then does.
    QCOMPARE(work.foreseen, done);
    QCOMPARE(work.done, done);
    QCOMPARE(work.allowed, allowed);
    QCOMPARE(work.memory, memory);
}

// Past 16 MiB and four bytes a pixel nothing is looked at: a repeat of the last scan there is never
// decoded, however many there are.
void tst_JpegDecoder::readsNoFurtherThanSheetNeeds()
{
    const QByteArray jpeg = progressiveGrey();
    const qint64 limit = (qint64(16) << 20) + 4 * 64 * 64;
    const QByteArray scan = jpeg.mid(jpeg.lastIndexOf("\xFF\xDA"));
    QByteArray padded = jpeg.left(jpeg.size() - 2); // without its end marker
    padded.append(QByteArray(limit - padded.size(), '\0'));
    for (int i = 0; i < 10; ++i)
        padded.append(scan);

    JpegDecoder::Work work;
    const QImage picture = JpegDecoder::decode(padded, QString(), &work);
    QCOMPARE(picture.size(), QSize(64, 64));
    QCOMPARE(work.foreseen, qint64(18368));
    QCOMPARE(work.done, qint64(18368));
}

// Each decoded sheet's pixels go back to the system when the sheet is dropped, so switching between
// sheets leaves the process no larger than before.
namespace {

// A picture large enough to be decoded in bands, busy in every channel so that any difference in
// decoding or upsampling shows: 700 x 530, neither a whole number of MCUs.
JpegWriter bandWriter()
{
    JpegWriter writer;
    writer.size = QSize(700, 530);
    writer.quality = 90;
    return writer;
}

QByteArray busyPicture(const JpegWriter &writer)
{
    QString error;
    const QByteArray jpeg = writer.write(
        [&](int x, int y, unsigned char *out) {
            const QColor colour((x * 7 + y * 3) % 256, (x ^ y) & 0xFF,
                                ((x / 5) * (y / 7) + (x * y) % 97) % 256);
            store(colour, writer, out);
        },
        &error);
    if (jpeg.isEmpty())
        qFatal("cannot write the test picture: %s", qPrintable(error));
    return jpeg;
}

// The offset of the `n`th restart marker (counted from 0) in `jpeg`, or -1.
qsizetype restartMarker(const QByteArray &jpeg, int n)
{
    for (qsizetype i = jpeg.indexOf("\xFF\xDA"); i >= 0 && i + 1 < jpeg.size(); ++i) {
        if (uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) >= 0xD0 && uchar(jpeg[i + 1]) <= 0xD7 && n-- == 0)
            return i;
    }
    return -1;
}

} // namespace

// A file with restart markers is decoded in bands side by side; its pixels are those of the same
// picture written without the markers (the same coefficients) and read in one go.
void tst_JpegDecoder::decodesInBandsToTheSamePixels_data()
{
    QTest::addColumn<JpegWriter>("writer");

    const QSize h2v2(2, 2), h1v1(1, 1);
    JpegWriter w = bandWriter();
    w.restartInRows = 1;
    QTest::newRow("4:2:0, a marker every row") << w;
    w.restartInRows = 3;
    QTest::newRow("4:2:0, a marker every three rows") << w;
    // Large enough that the one-pass decodes map the picture's pages in on other threads meanwhile.
    w.size = QSize(2400, 1700);
    QTest::newRow("4:2:0, 2400 x 1700") << w;
    w.size = bandWriter().size;
    w.restartInRows = 0;
    w.restartInterval = 7; // 44 MCUs a row: a band may start every seventh row
    QTest::newRow("4:2:0, a marker every seven MCUs") << w;
    w = bandWriter();
    w.restartInterval = 1;
    w.sampling = {QSize(2, 1), h1v1, h1v1};
    QTest::newRow("4:2:2, a marker every MCU") << w;
    w.restartInterval = 0;
    w.restartInRows = 1;
    w.sampling = {QSize(1, 2), h1v1, h1v1};
    QTest::newRow("4:4:0") << w;
    w.sampling = {h1v1, h1v1, h1v1};
    QTest::newRow("4:4:4") << w;
    w.sampling = {h2v2, h1v1, QSize(2, 1)};
    QTest::newRow("chroma sampled unevenly") << w;
    w = bandWriter();
    w.restartInRows = 2;
    w.stored = JpegWriter::Stored::Greyscale;
    QTest::newRow("greyscale") << w;
    w.stored = JpegWriter::Stored::Rgb;
    QTest::newRow("stored as RGB") << w;
    w.stored = JpegWriter::Stored::Cmyk;
    QTest::newRow("CMYK, Adobe's inverted inks") << w;
    w.stored = JpegWriter::Stored::Ycck;
    QTest::newRow("YCCK") << w;
}

void tst_JpegDecoder::decodesInBandsToTheSamePixels()
{
    QFETCH(JpegWriter, writer);
    if (QThread::idealThreadCount() < 2)
        QSKIP("one processor: every file is read in one go");
    const QByteArray banded = busyPicture(writer);
    JpegWriter plainWriter = writer;
    plainWriter.restartInterval = 0;
    plainWriter.restartInRows = 0;
    const QByteArray plain = busyPicture(plainWriter);

    JpegDecoder::Work work;
    const QImage picture = JpegDecoder::decode(banded, QString(), &work);
    QVERIFY2(work.bands > 1, "the file was not decoded in bands");
    JpegDecoder::Work plainWork;
    const QImage expected = JpegDecoder::decode(plain, QString(), &plainWork);
    QCOMPARE(plainWork.bands, 1);
    JpegDecoder::Work onePassWork;
    const QImage onePass = JpegDecoder::decode(banded, QString(), &onePassWork, JpegDecoder::Passes::One);
    QCOMPARE(onePassWork.bands, 1);
    // The work one pass measures is what the scans foresaw for the bands.
    QCOMPARE(onePassWork.done, work.foreseen);
    QCOMPARE(picture.size(), writer.size);
    for (int y = 0; y < expected.height(); ++y) {
        if (std::memcmp(picture.constScanLine(y), expected.constScanLine(y), size_t(expected.bytesPerLine())))
            QFAIL(qPrintable(QStringLiteral("row %1 differs from the file without markers").arg(y)));
        if (std::memcmp(picture.constScanLine(y), onePass.constScanLine(y), size_t(expected.bytesPerLine())))
            QFAIL(qPrintable(QStringLiteral("row %1 differs from the same file in one pass").arg(y)));
    }
}

// Segments libjpeg skips (an application's block before the frame, a comment after it) are read past
// in the bands' headers too.
void tst_JpegDecoder::decodesInBandsPastOtherSegments()
{
    if (QThread::idealThreadCount() < 2)
        QSKIP("one processor: every file is read in one go");
    JpegWriter w = bandWriter();
    w.restartInRows = 1;
    const QByteArray plainFile = busyPicture(w);
    QByteArray padded = plainFile;
    padded.insert(padded.indexOf("\xFF\xDA"), QByteArray("\xFF\xFE\x00\x06", 4) + "note");
    QByteArray block("\xFF\xE2\x0B\xB8", 4);
    block.append(3000 - 2, '\x5A');
    padded.insert(2, block);

    JpegDecoder::Work work;
    const QImage picture = JpegDecoder::decode(padded, QString(), &work);
    QVERIFY(work.bands > 1);
    QCOMPARE(picture, JpegDecoder::decode(plainFile));
}

// Restart markers out of turn, or anything but the markers between the scan and its end, are damage
// that the decoder reads past its own way: such a file is read in one go, and still shown.
void tst_JpegDecoder::decodesDamagedBandsInOneGo_data()
{
    QTest::addColumn<QByteArray>("jpeg");

    JpegWriter w = bandWriter();
    w.restartInRows = 1;
    const QByteArray good = busyPicture(w);
    QByteArray outOfTurn = good;
    outOfTurn[restartMarker(good, 9) + 1] = char(0xD0 + (9 + 3) % 8);
    QTest::newRow("a marker out of turn") << outOfTurn;
    QByteArray missing = good;
    missing.remove(restartMarker(good, 20), 2);
    QTest::newRow("a marker missing") << missing;
    QByteArray extra = good;
    extra.insert(restartMarker(good, 5), "\xFF\xD5", 2);
    QTest::newRow("a marker too many") << extra;
    QTest::newRow("cut short in the scan") << good.left(restartMarker(good, 25) + 100);
    QByteArray junk = good;
    junk.insert(good.size() - 2, "\xFF\xFE\x00\x04zz", 6);
    QTest::newRow("a comment before the end") << junk;
}

void tst_JpegDecoder::decodesDamagedBandsInOneGo()
{
    QFETCH(QByteArray, jpeg);
    JpegDecoder::Work work;
    const QImage picture = JpegDecoder::decode(jpeg, QString(), &work);
    QCOMPARE(work.bands, 1);
    QCOMPARE(picture.size(), QSize(700, 530));
}

// Queueing a band fails after the ones before it have been queued and are decoding: none of them is
// left working on memory the decode has given up, and the picture comes from one pass.
void tst_JpegDecoder::decodesInOneGoWhenBandsCannotBeQueued()
{
    if (QThread::idealThreadCount() < 3)
        QSKIP("fewer than three processors: no band is queued before the last one");
    JpegWriter w = bandWriter();
    w.restartInRows = 1;
    const QByteArray jpeg = busyPicture(w);
    JpegDecoder::Work banded;
    JpegDecoder::decode(jpeg, QString(), &banded);
    QVERIFY(banded.bands >= 3);
    const QImage expected = JpegDecoder::decode(jpeg, QString(), nullptr, JpegDecoder::Passes::One);
    const auto reset = qScopeGuard([] { JpegBands::queueFailsAtForTest = -1; });
    for (const int failing : {1, banded.bands / 2, banded.bands - 1}) {
        JpegBands::queueFailsAtForTest = failing;
        JpegDecoder::Work work;
        const QImage picture = JpegDecoder::decode(jpeg, QString(), &work);
        QCOMPARE(work.bands, 1);
        QCOMPARE(picture, expected);
    }
}

void tst_JpegDecoder::givesPixelMemoryBack()
{
#ifdef CITYMAP_ASAN
    QSKIP("AddressSanitizer's allocator holds freed memory back on purpose");
#endif
    JpegWriter writer = testWriter();
    writer.size = QSize(2048, 2048);
    writer.progressive = true;
    const QByteArray first = quarters(writer);
    writer.size = QSize(2000, 2048);
    const QByteArray second = quarters(writer);
    const qint64 before = residentBytes();
    QVERIFY(before > 0);
    for (int i = 0; i < 4; ++i) {
        const QImage picture = JpegDecoder::decode(i % 2 ? second : first);
        // 16 MB of pixels, every one of them written.
        QVERIFY(residentBytes() > before + (15 << 20));
    }
    const qint64 after = residentBytes();
    QVERIFY2(after < before + (2 << 20),
             qPrintable(QStringLiteral("%1 MB more than before").arg((after - before) >> 20)));
}

QTEST_GUILESS_MAIN(tst_JpegDecoder)
#include "tst_jpegdecoder.moc"
