#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

/// scripts/setup on a stand-in machine: a PATH of nothing but new stand-ins written into the test's own
/// folder (dpkg-query that knows every package but the hidden ones, apt-get and sudo that note how they
/// were called, id that gives the user's number), so nothing of the real machine's is ever written to.
/// It asks for what debian/control and its own test tools name for a job, and hands apt-get only the
/// missing packages, through sudo where it must; under the tests' marker it installs nothing.
class tst_Setup : public QObject
{
    Q_OBJECT

private slots:
    void installsWhatIsMissing_data();
    void installsWhatIsMissing();
    void readsTheControlFile();
    void withoutApt_data();
    void withoutApt();
    void withoutDpkg();
    void aptFails();
    void notUnderTheTests_data();
    void notUnderTheTests();
    void unknownJob();

private:
    struct Machine
    {
        QStringList hidden;     // the packages dpkg-query does not know as installed
        int uid = 0;            // what `id -u` says
        bool apt = true;        // an apt-get is on the PATH
        bool dpkg = true;       // a dpkg-query is on the PATH
        bool sudo = true;       // a sudo is on the PATH
        int aptStatus = 0;      // what apt-get exits with
        bool noInstall = false; // CITYMAP_NO_INSTALL is set, as the tests set it
    };
    struct Run
    {
        int status = -1;
        QString output;
        QString errors;
        QString calls; // apt-get's and sudo's command lines, in order
    };
    /// Runs `script job` with the machine's stand-ins as the whole PATH.
    static Run setup(const Machine &machine, const QString &job,
                     const QString &script = QStringLiteral(CITYMAP_SOURCE_DIR "/scripts/setup"));
    static bool write(const QString &path, const QByteArray &text, bool executable);
};

bool tst_Setup::write(const QString &path, const QByteArray &text, bool executable)
{
    // A new file: never one that is there already, so never through a link.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return !executable || file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

tst_Setup::Run tst_Setup::setup(const Machine &machine, const QString &job, const QString &script)
{
    Run run;
    QTemporaryDir folder;
    const QString bin = folder.filePath(QStringLiteral("bin"));
    const QByteArray calls = folder.filePath(QStringLiteral("calls")).toUtf8();
    if (!folder.isValid() || !QDir().mkpath(bin))
        return run;
    QByteArray hidden;
    for (const QString &package : machine.hidden)
        hidden += ' ' + package.toUtf8();
    // dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' -- PACKAGE...: a line for each installed one.
    const QByteArray dpkgQuery = "#!/bin/bash\n"
                                 "hidden=' " +
                                 hidden +
                                 " '\n"
                                 "while [ \"$1\" != -- ]; do shift; done; shift\n"
                                 "for p; do [[ $hidden == *\" $p \"* ]] || echo \"$p ii \"; done\n";
    const QByteArray aptGet = "#!/bin/bash\necho \"apt-get $*\" >>'" + calls + "'\n" +
                              (machine.aptStatus ? "echo 'E: Unable to locate package'\n" : "") + "exit " +
                              QByteArray::number(machine.aptStatus) + "\n";
    const QByteArray sudo = "#!/bin/bash\necho \"sudo $*\" >>'" + calls + "'\nexec \"$@\"\n";
    const QByteArray id = "#!/bin/bash\necho " + QByteArray::number(machine.uid) + "\n";
    if ((machine.dpkg && !write(bin + QStringLiteral("/dpkg-query"), dpkgQuery, true)) ||
        (machine.apt && !write(bin + QStringLiteral("/apt-get"), aptGet, true)) ||
        (machine.sudo && !write(bin + QStringLiteral("/sudo"), sudo, true)) ||
        !write(bin + QStringLiteral("/id"), id, true))
        return run;

    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), bin);
    // The tests' own marker is what this test sets, whatever the environment it runs in.
    environment.remove(QStringLiteral("CITYMAP_NO_INSTALL"));
    if (machine.noInstall)
        environment.insert(QStringLiteral("CITYMAP_NO_INSTALL"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/bin/bash"), {script, job});
    if (process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    QFile noted(QString::fromUtf8(calls));
    if (noted.open(QIODevice::ReadOnly))
        run.calls = QString::fromUtf8(noted.readAll());
    // The stand-in sudo is as it was written: setup never writes to what it runs.
    QFile sudoFile(bin + QStringLiteral("/sudo"));
    if (machine.sudo && (!sudoFile.open(QIODevice::ReadOnly) || sudoFile.readAll() != sudo ||
                         sudoFile.permissions() != (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadUser | QFile::WriteUser | QFile::ExeUser)))
        run.status = -2;
    return run;
}

void tst_Setup::installsWhatIsMissing_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<int>("uid");
    QTest::addColumn<QString>("calls"); // empty when apt-get is not called

    const QString install =
        QStringLiteral("apt-get update -qq\napt-get install -y -qq --no-install-recommends ");
    QTest::newRow("run, everything there") << "run" << QStringList{} << 0 << "";
    QTest::newRow("test, everything there") << "test" << QStringList{} << 0 << "";
    QTest::newRow("run: a build dependency")
        << "run" << QStringList{"ninja-build"} << 0 << install + "ninja-build\n";
    QTest::newRow("run: the compiler, implied by Debian")
        << "run" << QStringList{"build-essential"} << 0 << install + "build-essential\n";
    QTest::newRow("run: a recommended font")
        << "run" << QStringList{"fonts-liberation2"} << 0 << install + "fonts-liberation2\n";
    QTest::newRow("run needs no package or test tool")
        << "run" << QStringList{"debhelper", "lintian", "devscripts", "xdotool", "xvfb"} << 0 << "";
    QTest::newRow("run: not the packages it builds, nor the libraries they link")
        << "run" << QStringList{"citymap", "citymap-data", "libqt6widgets6", "libjpeg62-turbo"} << 0 << "";
    QTest::newRow("package: debhelper and the package tools, no test tool")
        << "package" << QStringList{"lintian", "debhelper", "xdotool", "devscripts"} << 0
        << install + "debhelper lintian devscripts\n";
    QTest::newRow("test: debian/control's order, then the tools")
        << "test" << QStringList{"xdotool", "qt6-translations-l10n", "cmake", "clang-format"} << 0
        << install + "cmake qt6-translations-l10n xdotool clang-format\n";
    QTest::newRow("a user, through sudo")
        << "run" << QStringList{"ninja-build"} << 1000
        << "sudo apt-get update -qq\napt-get update -qq\n"
           "sudo apt-get install -y -qq --no-install-recommends ninja-build\n" +
               install.section(u'\n', 1) + "ninja-build\n";
}

void tst_Setup::installsWhatIsMissing()
{
    QFETCH(QString, job);
    QFETCH(QStringList, hidden);
    QFETCH(int, uid);
    QFETCH(QString, calls);
    Machine machine;
    machine.hidden = hidden;
    machine.uid = uid;
    const Run run = setup(machine, job);
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QCOMPARE(run.calls, calls);
    QCOMPARE(run.errors, QString());
}

void tst_Setup::readsTheControlFile()
{
    // A control file with what the format allows: continued fields, versions, architectures, build
    // profiles, alternatives, substitution variables, comments and the packages built from the source.
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    QVERIFY(QDir(tree.path()).mkpath(QStringLiteral("scripts")));
    QVERIFY(QDir(tree.path()).mkpath(QStringLiteral("debian")));
    QVERIFY(QFile::copy(QStringLiteral(CITYMAP_SOURCE_DIR "/scripts/setup"),
                        tree.filePath(QStringLiteral("scripts/setup"))));
    QVERIFY(write(tree.filePath(QStringLiteral("debian/control")),
                  "Source: demo\n"
                  "Build-Depends: debhelper-compat (= 13), cmake (>= 3.25),\n"
                  "# a comment\n"
                  "               libfoo-dev [amd64 arm64] <!nocheck>,\n"
                  "               gcc-12 | clang,\n"
                  "Standards-Version: 4.6.2\n"
                  "\n"
                  "Package: demo\n"
                  "Architecture: any\n"
                  "Depends: demo-data (= ${source:Version}), ${shlibs:Depends},\n"
                  "         libbar1\n"
                  "Recommends: fonts-a\n"
                  "Description: Build-Depends: not-a-field\n"
                  " Depends: not-a-field-either\n"
                  "\n"
                  "Package: demo-data\n"
                  "Architecture: all\n"
                  "Depends: ${misc:Depends}, unzip\n",
                  false));
    Machine machine;
    machine.hidden = QStringList{"build-essential",
                                 "debhelper",
                                 "cmake",
                                 "libfoo-dev",
                                 "gcc-12",
                                 "clang",
                                 "demo",
                                 "demo-data",
                                 "libbar1",
                                 "fonts-a",
                                 "unzip",
                                 "not-a-field",
                                 "not-a-field-either"};
    const Run run = setup(machine, QStringLiteral("package"), tree.filePath(QStringLiteral("scripts/setup")));
    QVERIFY2(run.status == 0, qPrintable(run.errors));
    QCOMPARE(run.calls, QStringLiteral("apt-get update -qq\napt-get install -y -qq --no-install-recommends "
                                       "build-essential debhelper cmake libfoo-dev gcc-12 libbar1 fonts-a "
                                       "unzip\n"));

    // Either of two alternatives will do.
    machine.hidden.removeOne(QStringLiteral("clang"));
    const Run withClang =
        setup(machine, QStringLiteral("run"), tree.filePath(QStringLiteral("scripts/setup")));
    QVERIFY2(withClang.status == 0, qPrintable(withClang.errors));
    QCOMPARE(withClang.calls, QStringLiteral("apt-get update -qq\napt-get install -y -qq "
                                             "--no-install-recommends build-essential cmake libfoo-dev "
                                             "libbar1 fonts-a unzip\n"));
}

void tst_Setup::withoutApt_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("listed"); // the lines naming what is missing

    QTest::newRow("everything there") << "test" << QStringList{} << 0 << QStringList{};
    QTest::newRow("run needs no test tool") << "run" << QStringList{"xdotool"} << 0 << QStringList{};
    QTest::newRow("two missing") << "test" << QStringList{"xdotool", "ninja-build"} << 1
                                 << QStringList{"  ninja-build", "  xdotool"};
}

void tst_Setup::withoutApt()
{
    QFETCH(QString, job);
    QFETCH(QStringList, hidden);
    QFETCH(int, status);
    QFETCH(QStringList, listed);
    Machine machine;
    machine.hidden = hidden;
    machine.apt = false;
    const Run run = setup(machine, job);
    QCOMPARE(run.status, status);
    QCOMPARE(run.calls, QString());
    if (listed.isEmpty()) {
        QCOMPARE(run.errors, QString());
        return;
    }
    QCOMPARE(run.errors.split(u'\n', Qt::SkipEmptyParts),
             QStringList{"setup: these are missing (Debian package names; install them or your system's "
                         "equivalents):"} +
                 listed + QStringList{"setup: no apt-get here to install them; install them and run again"});
}

void tst_Setup::withoutDpkg()
{
    // Nothing can tell what is installed: setup names what the job needs and leaves it to the build.
    Machine machine;
    machine.dpkg = false;
    machine.apt = false;
    const Run run = setup(machine, QStringLiteral("run"));
    QCOMPARE(run.status, 0);
    const QStringList lines = run.errors.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() > 5, qPrintable(run.errors));
    QCOMPARE(lines.front(),
             QStringLiteral("setup: no dpkg here to tell what is installed; this job needs these "
                            "Debian packages or your system's equivalents:"));
    QVERIFY(lines.contains(QStringLiteral("  qt6-base-dev")));
    QVERIFY(!lines.contains(QStringLiteral("  xdotool")));
    QVERIFY(!lines.contains(QStringLiteral("  debhelper")));
}

void tst_Setup::aptFails()
{
    Machine machine;
    machine.hidden = QStringList{"ninja-build"};
    machine.aptStatus = 100;
    const Run run = setup(machine, QStringLiteral("run"));
    QCOMPARE(run.status, 1);
    QCOMPARE(run.errors, QStringLiteral("E: Unable to locate package\nsetup: apt-get failed\n"));

    // No root and no sudo: nothing is tried.
    machine.aptStatus = 0;
    machine.uid = 1000;
    machine.sudo = false;
    const Run user = setup(machine, QStringLiteral("run"));
    QCOMPARE(user.status, 1);
    QCOMPARE(user.errors, QStringLiteral("setup: need root or sudo to install: ninja-build\n"));
    QCOMPARE(user.calls, QString());
}

void tst_Setup::notUnderTheTests_data()
{
    QTest::addColumn<int>("uid");
    QTest::addColumn<bool>("sudo");
    QTest::newRow("root") << 0 << false;
    QTest::newRow("a user with sudo") << 1000 << true;
}

void tst_Setup::notUnderTheTests()
{
    // Under the marker neither apt-get nor sudo runs, for root or a user with sudo; setup names what is
    // missing and fails, so the test that called it can skip.
    QFETCH(int, uid);
    QFETCH(bool, sudo);
    Machine machine;
    machine.hidden = QStringList{"xdotool", "ninja-build"};
    machine.uid = uid;
    machine.sudo = sudo;
    machine.noInstall = true;
    const Run run = setup(machine, QStringLiteral("test"));
    QCOMPARE(run.status, 1);
    QCOMPARE(run.calls, QString());
    QCOMPARE(run.output, QString());
    QCOMPARE(run.errors, QStringLiteral("setup: these are missing (Debian package names), and "
                                        "CITYMAP_NO_INSTALL says not to install them:\n"
                                        "  ninja-build\n  xdotool\n"));
    // Nothing missing: the marker changes nothing.
    machine.hidden.clear();
    const Run complete = setup(machine, QStringLiteral("test"));
    QCOMPARE(complete.status, 0);
    QCOMPARE(complete.errors, QString());
}

void tst_Setup::unknownJob()
{
    const Run run = setup(Machine(), QStringLiteral("deploy"));
    QCOMPARE(run.status, 2);
    QCOMPARE(run.errors, QStringLiteral("usage: scripts/setup [run|package|test]\n"));
}

QTEST_GUILESS_MAIN(tst_Setup)
#include "tst_setup.moc"
