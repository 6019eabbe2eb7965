#include "citymaperror.h"
#include "jpegdecoder.h"

#include <QFile>
#include <QImageReader>
#include <QTest>

#include <cstdio>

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

// `jpeg` with the dimensions in its baseline frame header replaced.
QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    Q_ASSERT(sof > 0);
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width);
    return jpeg;
}

bool near(QRgb actual, QColor expected, int tolerance)
{
    return qAbs(qRed(actual) - expected.red()) <= tolerance &&
           qAbs(qGreen(actual) - expected.green()) <= tolerance &&
           qAbs(qBlue(actual) - expected.blue()) <= tolerance;
}

/// Puts Qt's image allocation limit back when a test that changes it ends.
class AllocationLimitGuard
{
public:
    AllocationLimitGuard() : m_saved(QImageReader::allocationLimit()) {}
    ~AllocationLimitGuard() { QImageReader::setAllocationLimit(m_saved); }

private:
    int m_saved;
};

} // namespace

class tst_JpegDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void showsDamagedData_data();
    void showsDamagedData();
    void fails_data();
    void fails();
    void allocationLimit_data();
    void allocationLimit();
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
    QTest::newRow("1000 scans") << QStringLiteral("thousand-scans-progressive.jpg") << QSize(8, 8)
                                << QPoint(7, 7) << QColor(210, 210, 128);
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
    QTest::newRow("over libjpeg's dimension limit")
        << QStringLiteral("over-max-dimension.jpg") << int(JERR_IMAGE_TOO_BIG);
    // 30000 x 30000 pixels need 3.6 GB, far over Qt's default limit.
    QTest::newRow("over Qt's allocation limit")
        << QStringLiteral("too-big-header.jpg") << int(JERR_IMAGE_TOO_BIG);
    QTest::newRow("1001 scans") << QStringLiteral("many-scans-progressive.jpg") << int(JERR_IMAGE_TOO_BIG);
    QTest::newRow("CMYK") << QStringLiteral("cmyk.jpg") << int(JERR_CONVERSION_NOTIMPL);
}

void tst_JpegDecoder::fails()
{
    QFETCH(QString, file);
    QFETCH(int, code);

    QCOMPARE(failureOf(fixture(file)), jpegError(code));
}

void tst_JpegDecoder::allocationLimit_data()
{
    QTest::addColumn<int>("limitMb");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("refused");

    // 512 x 512 pixels of four bytes are exactly 1 MB.
    QTest::newRow("exactly at the limit") << 1 << 512 << false;
    QTest::newRow("one row over the limit") << 1 << 513 << true;
    QTest::newRow("no limit") << 0 << 513 << false;
}

void tst_JpegDecoder::allocationLimit()
{
    QFETCH(int, limitMb);
    QFETCH(int, height);
    QFETCH(bool, refused);

    const AllocationLimitGuard guard;
    QImageReader::setAllocationLimit(limitMb);
    const QByteArray jpeg = withFrameSize(fixture(QStringLiteral("quadrants-61x45.jpg")), 512, height);
    QCOMPARE(failureOf(jpeg), refused ? jpegError(JERR_IMAGE_TOO_BIG) : QString());
}

QTEST_GUILESS_MAIN(tst_JpegDecoder)
#include "tst_jpegdecoder.moc"
