/*
 * Runs the release script and the CMake changelog reader as child processes inside a throwaway
 * source tree, and compares the files and output they leave with exact text. Before each data row
 * a fresh tree gets copies of the real script, control file and CMake module, but a changelog with
 * one fixed entry. The release test reads the script's result twice: as raw changelog text, then
 * through CMake as a build would. The changelog test skips the script and gives CMake handwritten
 * entries.
 */
#include "filebytes.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Ends in the two spaces that the Debian changelog format wants between address and date, so a
// date can be appended directly.
const QByteArray Signature = " -- citymap developers <citymap@users.noreply.github.com>  ";

// Built from Signature, which must stay defined above it: globals in one source file are
// initialized in order.
const QByteArray LastRelease = "citymap (0.5) unstable; urgency=medium\n"
                               "\n"
                               "  * An earlier release.\n"
                               "\n" +
                               Signature + "Sun, 20 Dec 2026 12:00:00 +0000\n";

} // namespace

/// A release as scripts/release makes it, in a copy of the packaging: a new debian/changelog entry only
/// for a greater version of numbers and dots; and the releases the build reads from the changelog
/// (data/releases.cmake), with their dates, newest first.
class tst_Release : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void release_data();
    void release();
    void releasesOfTheChangelog_data();
    void releasesOfTheChangelog();

private:
    QString path(const QString &relative) const { return m_tree->filePath(relative); }
    /// What the build reads from the tree's changelog: "<releases>|<version>|<date>", or the error.
    QString buildsReleases() const;

    // Replaced by init() for each data row, so no row sees a changelog that an earlier one
    // changed.
    std::unique_ptr<QTemporaryDir> m_tree;
};

void tst_Release::init()
{
    m_tree = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tree->isValid());
    const QDir tree(m_tree->path());
    QVERIFY(tree.mkpath(QStringLiteral("scripts")) && tree.mkpath(QStringLiteral("debian")) &&
            tree.mkpath(QStringLiteral("data")));
    // QFile::copy keeps the permissions, which release() relies on when it starts the copied
    // script directly.
    for (const char *file : {"scripts/release", "debian/control", "data/releases.cmake"})
        QVERIFY(QFile::copy(QStringLiteral(CITYMAP_SOURCE_DIR "/") + QLatin1String(file),
                            path(QLatin1String(file))));
    QVERIFY(writeFile(path(QStringLiteral("debian/changelog")), LastRelease));
}

// Runs a small CMake script in the tree. Results and errors come back in the same string, so
// callers tell them apart by content.
QString tst_Release::buildsReleases() const
{
    // Must lie at the root of the tree, since the include path is resolved from the script's own
    // folder.
    const QString script = path(QStringLiteral("print.cmake"));
    if (!writeFile(script,
                   "include(${CMAKE_CURRENT_LIST_DIR}/data/releases.cmake)\n"
                   "message(NOTICE \"${CITYMAP_RELEASES}|${CITYMAP_VERSION}|${CITYMAP_RELEASE_DATE}\")\n"))
        return QStringLiteral("cannot write print.cmake");
    QProcess cmake;
    cmake.start(QStringLiteral(CITYMAP_CMAKE), {QStringLiteral("-P"), script});
    if (!cmake.waitForFinished(-1))
        return QStringLiteral("cmake did not finish");
    // CMake writes NOTICE messages to standard error, as it does errors, so one stream serves
    // both. simplified() drops the final newline and joins error lines that CMake wrapped.
    return QString::fromUtf8(cmake.readAllStandardError()).simplified();
}

void tst_Release::release_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("refusal"); // empty: the release is made
    QTest::newRow("greater") << "0.6"
                             << "";
    QTest::newRow("greater by a third number") << "0.5.1"
                                               << "";
    QTest::newRow("the same") << "0.5"
                              << "release: 0.5 is not greater than the last release, 0.5";
    // More parts do not make a version greater: 0.4.9 loses to 0.5 at the second number.
    QTest::newRow("smaller") << "0.4.9"
                             << "release: 0.4.9 is not greater than the last release, 0.5";
    QTest::newRow("not numbers and dots")
        << "0.6~rc1"
        << "release: 0.6~rc1 is not a version of numbers and dots, such as 0.9 or 1.0.1";
}

void tst_Release::release()
{
    QFETCH(QString, version);
    QFETCH(QString, refusal);
    if (QStandardPaths::findExecutable(QStringLiteral("dch")).isEmpty())
        QSKIP("dch (Debian package devscripts) is not installed");
    // Taken before the script runs and again after CMake has read the result, so a run across
    // midnight UTC still matches one of the two dates.
    const QString today = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
    QProcess release;
    release.start(path(QStringLiteral("scripts/release")),
                  {version, QStringLiteral("The first change."), QStringLiteral("The second change.")});
    QVERIFY(release.waitForFinished(-1));
    const QByteArray changelog = readFile(path(QStringLiteral("debian/changelog")));
    if (!refusal.isEmpty()) {
        QVERIFY(release.exitCode() != 0);
        QCOMPARE(QString::fromUtf8(release.readAllStandardError()).trimmed(), refusal);
        // A refusal must leave the changelog unchanged to the byte.
        QCOMPARE(changelog, LastRelease);
        return;
    }
    QVERIFY2(release.exitCode() == 0, release.readAllStandardError().constData());
    // Stops before the date, whose time of day cannot be predicted; the day is checked below
    // through CMake.
    const QByteArray entry = "citymap (" + version.toUtf8() +
                             ") unstable; urgency=medium\n"
                             "\n"
                             "  * The first change.\n"
                             "  * The second change.\n"
                             "\n" +
                             Signature;
    QVERIFY2(changelog.startsWith(entry), changelog.constData());
    // The first newline ends the new signature line and the second is the blank line between
    // entries; the old entry must follow untouched.
    QVERIFY2(changelog.endsWith("\n\n" + LastRelease), changelog.constData());
    // The build takes the new entry's version and date, the older one after it.
    const QString releases = buildsReleases();
    const QString now = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
    // For 0.6 this expects "0.6=<day>;0.5=2026-12-20|0.6|<day>", with the same day in both places.
    QVERIFY2(releases == QStringLiteral("%1=%2;0.5=2026-12-20|%1|%2").arg(version, today) ||
                 releases == QStringLiteral("%1=%2;0.5=2026-12-20|%1|%2").arg(version, now),
             qPrintable(releases));
}

void tst_Release::releasesOfTheChangelog_data()
{
    QTest::addColumn<QByteArray>("changelog");
    QTest::addColumn<QString>("read"); // "<releases>|<version>|<date>", or the error
    // Ends with a blank line so that LastRelease can be appended as the next entry. Its day, 4,
    // must come back padded as 2027-01-04.
    const QByteArray newer = "citymap (1.10.2) unstable; urgency=medium\n\n  * Newer.\n\n" + Signature +
                             "Mon, 4 Jan 2027 09:30:00 +0000\n\n";
    QTest::newRow("one release") << LastRelease << "0.5=2026-12-20|0.5|2026-12-20";
    QTest::newRow("newest first, a one-digit day")
        << newer + LastRelease << "1.10.2=2027-01-04;0.5=2026-12-20|1.10.2|2027-01-04";
    // The replacement works on a copy, as LastRelease is const and shared by the other rows.
    QTest::newRow("a Debian revision") << QByteArray(LastRelease).replace("(0.5)", "(0.5-1)")
                                       << "Error: debian/changelog: cannot read the version or the date of "
                                          "\"citymap (0.5-1) unstable; urgency=medium\"";
    QTest::newRow("no release") << QByteArray("\n") << "Error: debian/changelog names no release";
}

void tst_Release::releasesOfTheChangelog()
{
    QFETCH(QByteArray, changelog);
    QFETCH(QString, read);
    QVERIFY(writeFile(path(QStringLiteral("debian/changelog")), changelog));
    const QString releases = buildsReleases();
    // CMake puts its own words around the message, so only the text after the 7 characters of
    // "Error: " is searched for; a successful read must match in full.
    if (read.startsWith(QStringLiteral("Error: ")))
        QVERIFY2(releases.contains(read.mid(7)), qPrintable(releases));
    else
        QCOMPARE(releases, read);
}

QTEST_GUILESS_MAIN(tst_Release)
#include "tst_release.moc"
