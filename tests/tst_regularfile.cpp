#include "regularfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(RegularFile::Status)

class tst_RegularFile : public QObject
{
    Q_OBJECT
private slots:
    // The system's reasons in English, whatever the locale the test is started in.
    void initTestCase() { std::setlocale(LC_ALL, "C"); }
    void readAll_data();
    void readAll();
    void refusesUnreadable();
    void readsOnIntoTheSameMemory();
};

// Each case puts something at the path, then reads it with a limit of 8 bytes.
void tst_RegularFile::readAll_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<RegularFile::Status>("status");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    using S = RegularFile::Status;
    QTest::newRow("file") << "file:abc" << S::Open << QByteArray("abc") << "";
    QTest::newRow("empty file") << "file:" << S::Open << QByteArray() << "";
    QTest::newRow("file at the limit") << "file:12345678" << S::Open << QByteArray("12345678") << "";
    QTest::newRow("file over the limit") << "file:123456789" << S::TooLarge << QByteArray() << "";
    // Nothing in its place: the system's reason, in QFile's words.
    QTest::newRow("missing") << "missing" << S::Missing << QByteArray() << "No such file or directory";
    QTest::newRow("under a file, not a folder")
        << "under a file" << S::Missing << QByteArray() << "Not a directory";
    QTest::newRow("folder") << "folder" << S::Directory << QByteArray() << "";
    // A FIFO nobody writes to, put where a file was: opening it must not wait for a writer.
    QTest::newRow("FIFO swapped in") << "fifo" << S::NotRegular << QByteArray() << "";
    // A device reads without end; a link to it in the temporary folder stands for a sheet's name.
    QTest::newRow("device") << "device" << S::NotRegular << QByteArray() << "";
    // A file under /proc states no size; it is read all the same, and the limit still holds.
    QTest::newRow("file stating no size") << "proc" << S::TooLarge << QByteArray() << "";
}

void tst_RegularFile::readAll()
{
    QFETCH(QString, what);
    QFETCH(RegularFile::Status, status);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("file"));
    const QByteArray nativePath = QFile::encodeName(path);
    const auto write = [&path](const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (what.startsWith(u"file:")) {
        QVERIFY(write(what.sliced(5).toLatin1()));
    } else if (what == u"under a file") {
        QVERIFY(write("abc"));
        path += QStringLiteral("/inside");
    } else if (what == u"folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (what == u"fifo") {
        QVERIFY(write("abc"));
        QVERIFY(QFile::remove(path));
        QCOMPARE(::mkfifo(nativePath.constData(), 0644), 0);
    } else if (what == u"device") {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (what == u"proc") {
        path = QStringLiteral("/proc/self/status");
    }

    RegularFile file(path);
    if (what == u"proc")
        QCOMPARE(file.size(), 0);
    const QByteArray bytes = file.readAll(8);
    QCOMPARE(file.status(), status);
    QCOMPARE(file.isOpen(), status == RegularFile::Status::Open);
    QTEST(bytes, "bytes");
    QTEST(file.errorString(), "error");
}

void tst_RegularFile::refusesUnreadable()
{
    if (::geteuid() == 0)
        QSKIP("root reads files without read permission");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::WriteOwner));

    RegularFile reader(path);
    QCOMPARE(reader.status(), RegularFile::Status::Failed);
    QCOMPARE(reader.errorString(), QStringLiteral("Permission denied"));
    QCOMPARE(reader.readAll(100), QByteArray());
}

// Read in steps into memory the caller owns, as a sheet is: the header first, then the rest.
void tst_RegularFile::readsOnIntoTheSameMemory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file"));
    QFile written(path);
    QVERIFY(written.open(QIODevice::WriteOnly));
    QCOMPARE(written.write("0123456789"), 10);
    written.close();

    RegularFile file(path);
    QVERIFY(file.isOpen());
    QCOMPARE(file.size(), 10);
    QByteArray data(4, 'x');
    QCOMPARE(file.readInto(data, 0), 4);
    QCOMPARE(data, QByteArray("0123"));
    data.resize(16, 'x');
    QCOMPARE(file.readInto(data, 4), 10);
    QCOMPARE(data.first(10), QByteArray("0123456789"));
    QCOMPARE(file.readInto(data, 10), 10);
}

QTEST_GUILESS_MAIN(tst_RegularFile)
#include "tst_regularfile.moc"
