/*
 * Runs CMake's configure step on the project in temporary build trees and judges it by exit code,
 * log and the files it leaves, without building anything. One test switches the tests and
 * benchmarks on and off, one points the build at map folders with and without their parts, and one
 * reconfigures a tree prepared to look as if it had drawn sample sheets. Each takes its rows from
 * the matching _data function, and a row that expects a failure ends once that failure is
 * confirmed. Ninja is the generator throughout, as its build.ninja is plain text in which targets
 * can be looked up.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

/// Configuring the project with the tests and the benchmarks switched on and off, on a machine made to
/// lack Qt Test and Google Benchmark: the viewer and the check tool need neither.
class tst_BuildOptions : public QObject
{
    Q_OBJECT

private slots:
    void configure_data();
    void configure();
    void mapFolder_data();
    void mapFolder();
    void treeTurnsToAMap_data();
    void treeTurnsToAMap();
};

void tst_BuildOptions::configure_data()
{
    // The columns, the values streamed into each row and the QFETCH types in configure() have to
    // agree in order and type.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("configures");
    QTest::addColumn<QStringList>("built"); // executables in the build tree
    QTest::addColumn<QStringList>("notBuilt");

    // These variables make CMake's find_package() act as if the package were not installed, so a
    // machine that has both can play one that lacks them.
    const QString noQtTest = QStringLiteral("-DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON");
    const QString noBenchmark = QStringLiteral("-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON");
    QTest::newRow("both off, neither there")
        << QStringList{"-DBUILD_TESTING=OFF", "-DCITYMAP_BENCH=OFF", noQtTest, noBenchmark} << true
        << QStringList{"bin/citymap", "bin/citymap-check"}
        << QStringList{"bin/citymap-bench", "tests/tst_install", "tests/tst_mainwindow"};
    QTest::newRow("tests without the benchmarks")
        << QStringList{"-DBUILD_TESTING=ON", "-DCITYMAP_BENCH=OFF", noBenchmark} << true
        << QStringList{"bin/citymap", "tests/tst_install"} << QStringList{"bin/citymap-bench"};
    // Rows that must not configure leave both target lists empty, because configure() returns
    // before it reads them.
    QTest::newRow("tests need Qt Test") << QStringList{"-DBUILD_TESTING=ON", "-DCITYMAP_BENCH=OFF", noQtTest}
                                        << false << QStringList{} << QStringList{};
    QTest::newRow("benchmarks need Google Benchmark")
        << QStringList{"-DBUILD_TESTING=OFF", "-DCITYMAP_BENCH=ON", noBenchmark} << false << QStringList{}
        << QStringList{};
}

void tst_BuildOptions::configure()
{
    QFETCH(QStringList, options);
    QFETCH(bool, configures);
    QFETCH(QStringList, built);
    QFETCH(QStringList, notBuilt);
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    QProcess cmake;
    // CMake reports status on standard output and errors on standard error; merged, both are in
    // the log that a failing check prints.
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(CITYMAP_CMAKE),
                QStringList{QStringLiteral("-S"), QStringLiteral(CITYMAP_SOURCE_DIR), QStringLiteral("-B"),
                            tree.path(), QStringLiteral("-G"), QStringLiteral("Ninja")} +
                    options);
    // No time limit is set here. The result is also false when cmake could not be started at all.
    QVERIFY(cmake.waitForFinished(-1));
    const QByteArray log = cmake.readAll();
    // One check serves both kinds of row: the exit code has to be zero exactly when the row
    // expects success. A crash passes neither, because a normal exit is required in any case.
    QVERIFY2(cmake.exitStatus() == QProcess::NormalExit && (cmake.exitCode() == 0) == configures,
             log.constData());
    if (!configures)
        return;
    QFile ninja(tree.filePath(QStringLiteral("build.ninja")));
    QVERIFY(ninja.open(QIODevice::ReadOnly));
    const QByteArray rules = ninja.readAll();
    // Ninja starts a target's rule on a new line as "build <output>: ". The line break before it
    // and the colon after it keep "bin/citymap" from being found in the rule for
    // "bin/citymap-check".
    for (const QString &target : built)
        QVERIFY2(rules.contains("\nbuild " + target.toUtf8() + ": "), qPrintable(target));
    for (const QString &target : notBuilt)
        QVERIFY2(!rules.contains("\nbuild " + target.toUtf8() + ": "), qPrintable(target));
}

void tst_BuildOptions::mapFolder_data()
{
    // A trailing slash marks a folder; anything else is written as a file.
    QTest::addColumn<QStringList>("parts"); // what the map folder holds
    QTest::addColumn<QString>("error");     // empty: the configuration succeeds

    QTest::newRow("whole map") << QStringList{"streets.txt", "links.txt", "Pictures/"} << QString();
    QTest::newRow("with a caption") << QStringList{"streets.txt", "links.txt", "Pictures/", "caption.txt"}
                                    << QString();
    QTest::newRow("no link lines") << QStringList{"streets.txt", "Pictures/"} << "has no links.txt";
    QTest::newRow("no sheet folder") << QStringList{"streets.txt", "links.txt"} << "has no Pictures";
}

void tst_BuildOptions::mapFolder()
{
    QFETCH(QStringList, parts);
    QFETCH(QString, error);
    QTemporaryDir map;
    QVERIFY(map.isValid());
    for (const QString &part : parts) {
        // mkdir() gets the name without its slash: "Pictures/" becomes "Pictures".
        if (part.endsWith(u'/')) {
            QVERIFY(QDir(map.path()).mkdir(part.chopped(1)));
        } else {
            QFile file(map.filePath(part));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The caption holds quotes and a backslash on purpose, as both must be escaped in the
            // generated header. The other files share one line, since the rows differ only in
            // which parts exist.
            file.write(part == "caption.txt" ? "Карта \"Лесного\" \\ посёлка\n" : "1;1;А;1\n");
        }
    }
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(CITYMAP_CMAKE),
                {QStringLiteral("-S"), QStringLiteral(CITYMAP_SOURCE_DIR), QStringLiteral("-B"), tree.path(),
                 QStringLiteral("-G"), QStringLiteral("Ninja"), QStringLiteral("-DBUILD_TESTING=OFF"),
                 QStringLiteral("-DCITYMAP_BENCH=OFF"), QStringLiteral("-DCITYMAP_MAP=") + map.path()});
    QVERIFY(cmake.waitForFinished(-1));
    const QString log = QString::fromUtf8(cmake.readAll());
    if (!error.isEmpty()) {
        // CMake wraps long messages, so a phrase may be split by a line break and indentation;
        // simplified() turns each such run into one space before the search.
        QVERIFY2(cmake.exitCode() != 0 && log.simplified().contains(error), qPrintable(log));
        return;
    }
    QVERIFY2(cmake.exitCode() == 0, qPrintable(log));
    // No sample sheet is drawn, and the viewer's sheet folder is the map's own.
    QFile ninja(tree.filePath(QStringLiteral("build.ninja")));
    QVERIFY(ninja.open(QIODevice::ReadOnly));
    QVERIFY(!ninja.readAll().contains("Drawing the sample city"));
    // symLinkTarget() is empty for anything but a link, so a copied folder would fail here as
    // well.
    QCOMPARE(QFileInfo(tree.filePath(QStringLiteral("bin/Pictures"))).symLinkTarget(),
             map.filePath("Pictures"));
    QFile caption(tree.filePath(QStringLiteral("data/caption/mapcaption.h")));
    QVERIFY(caption.open(QIODevice::ReadOnly));
    QVERIFY2(caption.readAll().contains(
                 parts.contains("caption.txt")
                     ? QStringLiteral("u\"Карта \\\"Лесного\\\" \\\\ посёлка\"").toUtf8()
                     : QStringLiteral("u\"Карта %1\"").arg(QDir(map.path()).dirName()).toUtf8()),
             "mapcaption.h");
}

void tst_BuildOptions::treeTurnsToAMap_data()
{
    QTest::addColumn<bool>("othersFile"); // bin/Pictures holds a file the build did not draw
    QTest::newRow("only drawn sheets") << false;
    QTest::newRow("someone else's file") << true;
}

void tst_BuildOptions::treeTurnsToAMap()
{
    // A tree that drew the sample sheets is configured on a map folder: its drawn sheets (those in its
    // record) go for the link to the map's sheets; a file of anyone else's stops the configuration.
    QFETCH(bool, othersFile);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The earlier build is imitated by hand: a sheet in bin/Pictures and a record of it in tools.
    // The folders come first, because write() does not create them.
    const QString pictures = root.filePath(QStringLiteral("tree/bin/Pictures"));
    QVERIFY(QDir().mkpath(pictures) && QDir().mkpath(root.filePath(QStringLiteral("tree/tools"))) &&
            QDir().mkpath(root.filePath(QStringLiteral("map/Pictures"))));
    // True only if the file opened and took all the bytes.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(root.filePath(QStringLiteral("map/streets.txt")), "1;x\n"));
    QVERIFY(write(root.filePath(QStringLiteral("map/links.txt")), "1;1;\xc0;1\n"));
    // The bytes have to match the hash in the record below; changing one without the other would
    // make this sheet count as somebody else's.
    QVERIFY(write(pictures + QStringLiteral("/01.jpg"), "drawn"));
    // SHA-256 of "drawn".
    QVERIFY(write(root.filePath(QStringLiteral("tree/tools/drawn-sheets.sha256")),
                  "8b6df8c11847ada8266bad5b8737f94c208c411a3ebe18e27aad31bfb7eb8767  01.jpg\n"));
    // 05.jpg has no line in the record, and that alone tells it from a drawn sheet.
    if (othersFile)
        QVERIFY(write(pictures + QStringLiteral("/05.jpg"), "the user's"));

    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    // Here -B names the prepared tree, not an empty folder as in the other tests.
    cmake.start(QStringLiteral(CITYMAP_CMAKE),
                {QStringLiteral("-S"), QStringLiteral(CITYMAP_SOURCE_DIR), QStringLiteral("-B"),
                 root.filePath(QStringLiteral("tree")), QStringLiteral("-G"), QStringLiteral("Ninja"),
                 QStringLiteral("-DBUILD_TESTING=OFF"), QStringLiteral("-DCITYMAP_BENCH=OFF"),
                 QStringLiteral("-DCITYMAP_MAP=") + root.filePath(QStringLiteral("map"))});
    QVERIFY(cmake.waitForFinished(-1));
    const QString log = QString::fromUtf8(cmake.readAll());
    if (othersFile) {
        // The message must name the offending file, and whitespace is folded again because CMake
        // may wrap it.
        QVERIFY2(cmake.exitCode() != 0 &&
                     log.simplified().contains(QStringLiteral("holds files the build did not draw (05.jpg)")),
                 qPrintable(log));
        // The refusal must come before anything of the user's is removed.
        QVERIFY(QFile::exists(pictures + QStringLiteral("/05.jpg")));
        return;
    }
    QVERIFY2(cmake.exitCode() == 0, qPrintable(log));
    // The real folder with its drawn sheet has given way to a link at the same path.
    QCOMPARE(QFileInfo(pictures).symLinkTarget(), root.filePath(QStringLiteral("map/Pictures")));
}

// Creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_BuildOptions)
#include "tst_buildoptions.moc"
