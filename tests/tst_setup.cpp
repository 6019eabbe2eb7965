#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

/// scripts/setup on machines made from this one by hiding commands: it asks only for what a job needs,
/// passes without dpkg and apt when everything is there, lists what is missing by purpose when there is
/// no apt-get, and hands apt-get only the missing packages.
class tst_Setup : public QObject
{
    Q_OBJECT

private slots:
    void withoutApt_data();
    void withoutApt();
    void installsOnlyWhatIsMissing_data();
    void installsOnlyWhatIsMissing();
    void unknownJob();
    void readmeNamesTheSameNeeds();

private:
    /// A folder of links to every command on this machine's PATH but the hidden ones, plus the given
    /// scripts; it serves as the whole PATH.
    static bool makeBin(const QString &bin, const QStringList &hidden,
                        const QHash<QString, QByteArray> &scripts);
    struct Run
    {
        int status = -1;
        QString errors;
    };
    static Run setup(const QString &bin, const QString &job);
};

bool tst_Setup::makeBin(const QString &bin, const QStringList &hidden,
                        const QHash<QString, QByteArray> &scripts)
{
    if (!QDir().mkpath(bin))
        return false;
    const QStringList path = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    for (const QString &folder : path) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files | QDir::System)) {
            // No package manager: the point is a machine that has the tools but not dpkg and apt.
            static const QStringList packageManager{"apt", "apt-get", "apt-cache", "dpkg", "dpkg-query"};
            if (hidden.contains(name) || packageManager.contains(name))
                continue;
            QFile::link(dir.filePath(name), bin + u'/' + name); // the first on the PATH wins
        }
    }
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
        QFile script(bin + u'/' + it.key());
        if (!script.open(QIODevice::WriteOnly) || script.write(it.value()) != it.value().size())
            return false;
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return true;
}

tst_Setup::Run tst_Setup::setup(const QString &bin, const QString &job)
{
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), bin);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/bin/bash"), {QStringLiteral(CITYMAP_SOURCE_DIR "/scripts/setup"), job});
    Run run;
    if (process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void tst_Setup::withoutApt_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("listed"); // the lines naming what is missing

    QTest::newRow("run, everything there") << "run" << QStringList{} << 0 << QStringList{};
    QTest::newRow("test, everything there") << "test" << QStringList{} << 0 << QStringList{};
    QTest::newRow("run needs no test tool")
        << "run" << QStringList{"xdotool", "lintian", "xvfb-run", "openbox"} << 0 << QStringList{};
    QTest::newRow("run without Ninja")
        << "run" << QStringList{"ninja"} << 1 << QStringList{"  build: Ninja: ninja-build"};
    QTest::newRow("test without two tools")
        << "test" << QStringList{"xdotool", "lintian"} << 1
        << QStringList{"  test: X11 input and window tools: xdotool", "  test: package check: lintian"};
    QTest::newRow("any compiler will do") << "run" << QStringList{"g++", "clang++"} << 0 << QStringList{};
}

void tst_Setup::withoutApt()
{
    QFETCH(QString, job);
    QFETCH(QStringList, hidden);
    QFETCH(int, status);
    QFETCH(QStringList, listed);
    QTemporaryDir machine;
    QVERIFY(machine.isValid());
    const QString bin = machine.filePath(QStringLiteral("bin"));
    QVERIFY(makeBin(bin, hidden, {}));
    // This machine has what the tests need; the rows take some of it away.
    const Run run = setup(bin, job);
    QCOMPARE(run.status, status);
    if (listed.isEmpty()) {
        QCOMPARE(run.errors, QString());
        return;
    }
    QStringList lines = run.errors.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() == listed.size() + 2, qPrintable(run.errors));
    QCOMPARE(lines.front(),
             QStringLiteral(
                 "setup: these are missing (Debian package names; install your system's equivalents):"));
    QCOMPARE(lines.back(),
             QStringLiteral("setup: no apt-get here to install them; install them and run again"));
    QCOMPARE(lines.mid(1, listed.size()), listed);
}

void tst_Setup::installsOnlyWhatIsMissing_data()
{
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QString>("installed"); // apt-get's command lines, or empty when it is not called

    QTest::newRow("nothing missing") << QStringList{} << "";
    QTest::newRow("two missing")
        << QStringList{"ninja", "xdotool"}
        << "update -qq\ninstall -y -qq --no-install-recommends ninja-build xdotool\n";
}

void tst_Setup::installsOnlyWhatIsMissing()
{
    QFETCH(QStringList, hidden);
    QFETCH(QString, installed);
    QTemporaryDir machine;
    QVERIFY(machine.isValid());
    const QString bin = machine.filePath(QStringLiteral("bin"));
    const QString calls = machine.filePath(QStringLiteral("apt-get-calls"));
    // apt-get and sudo that only note how they were called.
    QVERIFY(makeBin(bin, hidden,
                    {{QStringLiteral("apt-get"), "#!/bin/sh\necho \"$*\" >>'" + calls.toUtf8() + "'\n"},
                     {QStringLiteral("sudo"), "#!/bin/sh\nexec \"$@\"\n"}}));
    const Run run = setup(bin, QStringLiteral("test"));
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QFile noted(calls);
    QCOMPARE(noted.open(QIODevice::ReadOnly) ? QString::fromUtf8(noted.readAll()) : QString(), installed);
}

void tst_Setup::unknownJob()
{
    QTemporaryDir machine;
    QVERIFY(machine.isValid());
    const QString bin = machine.filePath(QStringLiteral("bin"));
    QVERIFY(makeBin(bin, {}, {}));
    const Run run = setup(bin, QStringLiteral("deploy"));
    QCOMPARE(run.status, 2);
    QCOMPARE(run.errors, QStringLiteral("usage: scripts/setup [run|package|test]\n"));
}

void tst_Setup::readmeNamesTheSameNeeds()
{
    // The README's table of dependencies and the list setup works from, purpose by purpose.
    const auto text = [](const char *path) {
        QFile file(QStringLiteral(CITYMAP_SOURCE_DIR "/") + QLatin1String(path));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QList<std::pair<QString, QStringList>> setupNeeds;
    static const QRegularExpression need(QStringLiteral(R"(^\s+"[\w-]+\|([^|]+)\|([^|]+)\|[^"]+"$)"),
                                         QRegularExpression::MultilineOption);
    for (auto match = need.globalMatch(text("scripts/setup")); match.hasNext();) {
        const auto m = match.next();
        if (setupNeeds.isEmpty() || setupNeeds.back().first != m.captured(1))
            setupNeeds.append({m.captured(1), {}});
        setupNeeds.back().second << m.captured(2);
    }
    QVERIFY(setupNeeds.size() > 10);

    QList<std::pair<QString, QStringList>> readmeNeeds;
    const QString readme = text("README.md");
    const QString table = readme.section(QStringLiteral("| Purpose | Debian package |\n|---|---|\n"), 1)
                              .section(QStringLiteral("\n\n"), 0, 0);
    for (const QString &row : table.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList cells = row.split(u'|');
        QVERIFY2(cells.size() == 4, qPrintable(row));
        QStringList packages = cells[2].trimmed().split(QStringLiteral(", "));
        packages.replaceInStrings(QStringLiteral("`"), QString());
        readmeNeeds.append({cells[1].trimmed(), packages});
    }
    QCOMPARE(readmeNeeds, setupNeeds);
}

QTEST_GUILESS_MAIN(tst_Setup)
#include "tst_setup.moc"
