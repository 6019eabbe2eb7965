/*
 * Runs the fixture generator in an empty temporary directory, once per data row, and compares what
 * it leaves there byte for byte with the files of the same names in the folder the row gives. The
 * file count is checked first: the loop goes over the remade names, so a run that wrote nothing
 * would otherwise pass without comparing anything.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

/// The JPEG files kept in the repository are what citymap-jpegfixtures makes today, so remaking them
/// changes nothing the decoder's tests were written against.
class tst_JpegFixtures : public QObject
{
    Q_OBJECT

private slots:
    void remakesKeptFiles_data();
    void remakesKeptFiles();
};

void tst_JpegFixtures::remakesKeptFiles_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("files");

    QTest::newRow("tests/data") << QString() << QStringLiteral(CITYMAP_TEST_DATA) << 16;
    QTest::newRow("fuzz seeds") << QStringLiteral("--fuzz-seeds") << QStringLiteral(CITYMAP_FUZZ_JPEG) << 11;
}

void tst_JpegFixtures::remakesKeptFiles()
{
    QFETCH(QString, arguments);
    QFETCH(QString, kept);
    QFETCH(int, files);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess generator;
    generator.setWorkingDirectory(dir.path());
    // An empty string in the list would reach the generator as an argument of its own, so the row
    // without arguments passes an empty list.
    generator.start(QStringLiteral(CITYMAP_JPEGFIXTURES),
                    arguments.isEmpty() ? QStringList() : QStringList{arguments});
    // Fails after 60 seconds, and also when the generator could not be started.
    QVERIFY(generator.waitForFinished(60000));
    QCOMPARE(generator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(generator.exitCode(), 0);

    const QStringList made = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(made.size(), files);
    for (const QString &name : made) {
        QFile remade(dir.filePath(name));
        QFile original(kept + u'/' + name);
        QVERIFY2(remade.open(QIODevice::ReadOnly), qPrintable(name));
        QVERIFY2(original.open(QIODevice::ReadOnly), qPrintable(name + QStringLiteral(" is not kept")));
        QVERIFY2(remade.readAll() == original.readAll(), qPrintable(name + QStringLiteral(" differs")));
    }
}

QTEST_GUILESS_MAIN(tst_JpegFixtures)
#include "tst_jpegfixtures.moc"
