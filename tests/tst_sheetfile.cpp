/*
 * Runs SheetFile::read on real paths, most of them in a temporary folder, and checks that the
 * exact bytes come back, that unreadable paths raise CitymapError, that a buffer passed in is
 * reused and that reading an oversized file stops early. Each data function feeds rows to the test
 * of the same name, and one also creates what its rows point at. Refusals are judged by comparing
 * the caught message with the expected text.
 */
#include "citymaperror.h"
#include "jpegdecoder.h"
#include "jpegwriter.h"
#include "sheetfile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty result means the read succeeded, so a path that should have been refused then fails the
// comparison with cannotOpen(), which is never empty.
QString failureOf(const QString &path)
{
    try {
        SheetFile::read(path);
    } catch (const CitymapError &error) {
        return error.message();
    }
    return QString();
}

QString cannotOpen(const QString &path)
{
    return QStringLiteral("Не могу открыть файл ") + path;
}

} // namespace

class tst_SheetFile : public QObject
{
    Q_OBJECT

private slots:
    void readsWholeFile_data();
    void readsWholeFile();
    void refuses_data();
    void refuses();
    void refusesUnreadable();
    void readsIntoTheMemoryItIsGiven();
    void readsNoMoreThanSheetNeeds_data();
    void readsNoMoreThanSheetNeeds();

private:
    // Shared by all the tests and removed with the test object, so a file name used twice meets
    // what the earlier test or row left there.
    QTemporaryDir m_dir;
};

void tst_SheetFile::readsWholeFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");

    QTest::newRow("empty") << QStringLiteral("05.jpg") << 0;
    QTest::newRow("small") << QStringLiteral("07.jpg") << 5;
    QTest::newRow("larger than any read buffer") << QStringLiteral("14.jpg") << 3'000'001;
    QTest::newRow("Cyrillic folder") << QStringLiteral("Карты/30.jpg") << 100;
}

void tst_SheetFile::readsWholeFile()
{
    QFETCH(QString, name);
    QFETCH(int, size);

    QByteArray contents(size, Qt::Uninitialized);
    // Seeding with the size gives each row the same bytes on every run, so a failure can be
    // repeated.
    QRandomGenerator generator(size);
    for (char &byte : contents)
        byte = char(generator.bounded(256));
    const QString path = m_dir.filePath(name);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), qint64(size));
    file.close();

    QCOMPARE(SheetFile::read(path), contents);
}

void tst_SheetFile::refuses_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("missing/01.jpg"));
    const QString directory = m_dir.filePath(QStringLiteral("02.jpg"));
    QVERIFY(QDir().mkpath(directory));
    QTest::newRow("directory") << directory;
    // Nobody ever writes to this FIFO: reading it must not wait for a writer.
    const QString fifo = m_dir.filePath(QStringLiteral("03.jpg"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QTest::newRow("FIFO") << fifo;
    // This device never reaches an end, so reading until end of file would not finish.
    QTest::newRow("device") << QStringLiteral("/dev/zero");
    // The leading dot and the double slash must come back unchanged in the message; a cleaned or
    // absolute path would fail here.
    QTest::newRow("path kept as given") << QStringLiteral("./nowhere//04.jpg");
}

void tst_SheetFile::refuses()
{
    QFETCH(QString, path);

    QCOMPARE(failureOf(path), cannotOpen(path));
}

void tst_SheetFile::refusesUnreadable()
{
    if (::geteuid() == 0)
        QSKIP("root reads files whatever their permissions say");
    const QString path = m_dir.filePath(QStringLiteral("08.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xFF\xD8");
    file.close();
    // Done after the bytes are written: the file exists, but its owner may no longer open it for
    // reading.
    QVERIFY(file.setPermissions(QFileDevice::WriteOwner));

    QCOMPARE(failureOf(path), cannotOpen(path));
}

// Sheet after sheet is read into the memory of the last: a shorter file leaves nothing of the longer
// one behind, and a buffer still shared elsewhere is left as it is.
void tst_SheetFile::readsIntoTheMemoryItIsGiven()
{
    const auto writeFile = [this](const QString &name, const QByteArray &contents) {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
    };
    const QByteArray longer(200'000, 'L');
    QVERIFY(writeFile(QStringLiteral("21.jpg"), longer));
    QVERIFY(writeFile(QStringLiteral("22.jpg"), QByteArray("short")));

    QByteArray bytes = SheetFile::read(m_dir.filePath(QStringLiteral("21.jpg")));
    QCOMPARE(bytes, longer);
    // The longer file is read first so that its buffer has room for the five bytes of the next; an
    // equal address afterwards shows that the memory was reused.
    const char *memory = bytes.constData();
    bytes = SheetFile::read(m_dir.filePath(QStringLiteral("22.jpg")), std::move(bytes));
    QCOMPARE(bytes, QByteArray("short"));
    QCOMPARE(bytes.constData(), memory);

    // A second reference to the same data. Since bytes is now passed without std::move, read() has
    // to put the 200,000 bytes elsewhere.
    const QByteArray shared = bytes;
    const QByteArray again = SheetFile::read(m_dir.filePath(QStringLiteral("21.jpg")), bytes);
    QCOMPARE(again, longer);
    QCOMPARE(shared, QByteArray("short"));
    QCOMPARE(bytes, QByteArray("short"));
}

void tst_SheetFile::readsNoMoreThanSheetNeeds_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("read");
    QTest::addColumn<QSize>("picture"); // empty: the bytes read do not decode

    QFile fixture(QStringLiteral(CITYMAP_TEST_DATA "/quadrants-61x45.jpg"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QByteArray small = fixture.readAll();
    // 16 MiB, or 16,777,216 bytes. The expected limit adds four bytes per pixel: 61 x 45 adds
    // 10,980 and gives 16,788,196, while 2048 x 2048 adds another 16 MiB and gives 32 MiB.
    const qint64 header = qint64(16) << 20;
    // The rest of each file is zeros, as far as its size.
    QTest::newRow("a small sheet padded to 64 MiB")
        << small << qint64(64) << header + 4 * 61 * 45 << QSize(61, 45);
    QTest::newRow("a header claiming 2048 x 2048, padded to 64 MiB")
        << JpegWriter::withFrameSize(small, 2048, 2048) << qint64(64) << header + 4 * 2048 * 2048
        << QSize(2048, 2048);
    // Four bytes for each of 3.6 billion pixels would allow 14.4 GB, more than the whole file, yet
    // only the first 16 MiB may be read.
    QTest::newRow("a header claiming 60000 x 60000, padded to 64 MiB")
        << JpegWriter::withFrameSize(small, 60000, 60000) << qint64(64) << header << QSize();
    QTest::newRow("not a JPEG, 40 MiB") << QByteArray("GIF89a") << qint64(40) << header << QSize();
    QTest::newRow("a small sheet padded to 16 MiB, under its limit: read whole")
        << small << qint64(16) << header << QSize(61, 45);
}

// A file padded to any size costs the sheet it holds: what is read stops where a sheet of the size
// its header gives has to end.
void tst_SheetFile::readsNoMoreThanSheetNeeds()
{
    QFETCH(QByteArray, start);
    QFETCH(qint64, fileSize);
    QFETCH(qint64, read);
    QFETCH(QSize, picture);

    const QString path = m_dir.filePath(QStringLiteral("padded.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(start), qint64(start.size()));
    // The row gives MiB, so 64 becomes 67,108,864 bytes.
    QVERIFY(file.resize(fileSize << 20)); // sparse: the zeros take no disk
    file.close();

    const QByteArray bytes = SheetFile::read(path);
    QCOMPARE(qint64(bytes.size()), read);
    QVERIFY(bytes.startsWith(start));
    if (picture.isEmpty())
        return;
    // The shortened bytes must still decode to a picture of the size the header gives.
    QCOMPARE(JpegDecoder::decode(bytes, path).size(), picture);
}

QTEST_GUILESS_MAIN(tst_SheetFile)
#include "tst_sheetfile.moc"
