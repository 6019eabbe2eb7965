#include "citymaperror.h"
#include "citymaptest.h"
#include "errordisplay.h"
#include "imagewidget.h"
#include "jpegwriter.h"
#include "sheetfolder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray testSheet()
{
    QFile file(QStringLiteral(CITYMAP_TEST_DATA "/quadrants-61x45.jpg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes `contents` to `path`, given in the file system's own bytes.
bool writeFile(const QByteArray &path, const QByteArray &contents)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written =
        ::write(fd, contents.constData(), size_t(contents.size())) == ssize_t(contents.size());
    ::close(fd);
    return written;
}

// Removes what a test made under a folder named in bytes that are not UTF-8, which QTemporaryDir
// cannot remove by itself.
void removeFolder(const QByteArray &folder)
{
    ::unlink((folder + "/Pictures/07.jpg").constData());
    ::rmdir((folder + "/Pictures").constData());
    ::rmdir(folder.constData());
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

QString failureOf(SheetFolder &folder, int pictNum)
{
    try {
        folder.read(pictNum);
    } catch (const CitymapError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

class tst_SheetFolder : public QObject
{
    Q_OBJECT

private slots:
    void readsBesideAFolder_data();
    void readsBesideAFolder();
    void holdsOneDescriptorAtMost();
    void keepsTheMemoryOfUsualFiles();
    void showsTheWaitCursorWhileASheetOpensSlowly_data();
    void showsTheWaitCursorWhileASheetOpensSlowly();
};

// A folder named in UTF-8 opens by its name; one named in Windows-1251 bytes (as an archive made on
// Windows unpacks it) opens all the same, and messages name it as the user reads it.
void tst_SheetFolder::readsBesideAFolder_data()
{
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("UTF-8") << QByteArray("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80");
    QTest::newRow("Windows-1251") << QByteArray("\xcf\xf0\xe8\xec\xe5\xf0");
}

void tst_SheetFolder::readsBesideAFolder()
{
    QFETCH(QByteArray, name);
    QTemporaryDir root;
    const QByteArray folder = QFile::encodeName(root.path()) + '/' + name;
    const auto remove = qScopeGuard([&] { removeFolder(folder); });
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    QCOMPARE(::mkdir((folder + "/Pictures").constData(), 0755), 0);
    QVERIFY(writeFile(folder + "/Pictures/07.jpg", "sheet seven"));

    const QString shown = root.path() + QStringLiteral("/Пример");
    SheetFolder sheets;
    sheets.setPathBeside(folder, shown);
    QCOMPARE(sheets.path(), shown + QStringLiteral("/Pictures"));
    QCOMPARE(sheets.sheetPath(7), shown + QStringLiteral("/Pictures/07.jpg"));
    QCOMPARE(sheets.read(7), QByteArray("sheet seven"));
    QCOMPARE(failureOf(sheets, 8),
             QStringLiteral("Не могу открыть файл ") + shown + QStringLiteral("/Pictures/08.jpg"));
}

// The descriptor that reaches a folder by its bytes goes with the folder.
void tst_SheetFolder::holdsOneDescriptorAtMost()
{
    QTemporaryDir root;
    const QByteArray folder = QFile::encodeName(root.path()) + "/\xcf\xf0\xe8\xec\xe5\xf0";
    const auto remove = qScopeGuard([&] { removeFolder(folder); });
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    const int before = openDescriptors();
    {
        SheetFolder sheets;
        for (int i = 0; i < 3; ++i)
            sheets.setPathBeside(folder, QStringLiteral("/Пример"));
        QCOMPARE(openDescriptors(), before + 1);
        sheets.setPath(root.path());
        QCOMPARE(openDescriptors(), before);
        sheets.setPathBeside(folder, QStringLiteral("/Пример"));
        QCOMPARE(openDescriptors(), before + 1);
    }
    QCOMPARE(openDescriptors(), before);
}

// The next sheet is read into the last one's memory, unless the last file was larger than 4 MiB: that
// memory goes once its sheet is decoded.
void tst_SheetFolder::keepsTheMemoryOfUsualFiles()
{
    QTemporaryDir dir;
    const QByteArray usual(200'000, 'u');
    const QByteArray large((4 << 20) + 1, 'L');
    for (const auto &[n, contents] : {std::pair{1, usual}, {2, QByteArray("short")}, {3, large}})
        QVERIFY(writeFile(QFile::encodeName(dir.filePath(QString::asprintf("%02d.jpg", n))), contents));
    SheetFolder sheets;
    sheets.setPath(dir.path());

    const char *memory = sheets.read(1).constData();
    sheets.releaseLargeFile();
    const QByteArray &kept = sheets.read(2);
    QCOMPARE(kept, QByteArray("short"));
    QCOMPARE(kept.constData(), memory);
    sheets.releaseLargeFile();
    QCOMPARE(kept.constData(), memory);

    QCOMPARE(sheets.read(3), large);
    sheets.releaseLargeFile();
    QCOMPARE(kept.capacity(), 0);
}

void tst_SheetFolder::showsTheWaitCursorWhileASheetOpensSlowly_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QString>("message");

    const QByteArray sheet = testSheet();
    QTest::newRow("a sheet of 61 x 45") << sheet << false << QString();
    // Headers of a larger frame over the small one's data: the rest of the picture is filled in grey.
    QTest::newRow("a sheet of 4096 x 3072")
        << JpegWriter::withFrameSize(sheet, 4096, 3072) << true << QString();
    QTest::newRow("a sheet too large to open")
        << JpegWriter::withFrameSize(sheet, 20000, 20000) << true
        << QStringLiteral("Лист %1 слишком велик: 20000 × 20000 точек.");
}

// The opening runs to its end before any event is handled; the wait cursor stands over the window
// meanwhile, for a sheet large enough to take a while, and goes however the opening ends.
void tst_SheetFolder::showsTheWaitCursorWhileASheetOpensSlowly()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(bool, waiting);
    QFETCH(QString, message);
    QTemporaryDir config, pictures;
    QVERIFY(writeFile(QFile::encodeName(pictures.filePath(QStringLiteral("05.jpg"))), jpeg));
    auto w = showWindow(testStartup(config), pictures.path());
    QVERIFY(w);
    auto *image = w->findChild<ImageWidget *>(QStringLiteral("Image1"));
    QVERIFY(image);

    // The picture takes its size while the sheet is opening.
    struct CursorOnResize : QObject
    {
        QList<int> shapes;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Resize) {
                const QCursor *cursor = QGuiApplication::overrideCursor();
                shapes << (cursor ? int(cursor->shape()) : -1);
            }
            return false;
        }
    } seen;
    image->installEventFilter(&seen);
    MessageBoxAnswer answer;
    ErrorDisplay::guarded([&] { w->NavigatorClick(5); });
    image->removeEventFilter(&seen);

    const QString path = pictures.filePath(QStringLiteral("05.jpg"));
    if (message.isEmpty()) {
        QCOMPARE(w->currentPictureFile(), path);
        // The map page comes up first, with the picture as it was.
        QVERIFY(!seen.shapes.isEmpty());
        QCOMPARE(seen.shapes.last(), waiting ? int(Qt::WaitCursor) : -1);
    } else {
        QTRY_VERIFY(answer.box().seen);
        QCOMPARE(answer.box().text, message.arg(path));
        QVERIFY(w->currentPictureFile().isEmpty());
    }
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

CITYMAP_TEST_MAIN(tst_SheetFolder)
#include "tst_sheetfolder.moc"
