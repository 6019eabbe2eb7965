/*
 * Checks reading, changing and saving of INI files, in memory and on a real file system. The
 * in-memory tests feed setBytes() and look at value() or toBytes(); the others go through load(),
 * setValue() and save() in a temporary folder or on a small mounted disk. Saving is expected to be
 * all or nothing: the new text goes to a temporary file beside the old one and takes its place by
 * a rename, so a failed save leaves the old bytes. Failures of load() and save() arrive as a
 * CitymapError naming the file. The disk tests build their own folder or disk and share no files.
 */
#include "citymaperror.h"
#include "fullfilesystem.h"
#include "inifile.h"
#include "placementfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// placementText() stands outside the slots, so QTest does not run it as a test.
class tst_IniFile : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void setValue_data();
    void setValue();
    void saveWritesWholeFileWithCrlf();
    void saveCreatesMissingFolder();
    void saveFailure_data();
    void saveFailure();
    void saveOnFullDisk_data();
    void saveOnFullDisk();
    void saveBeyondFileSizeLimit_data();
    void saveBeyondFileSizeLimit();
    void writesBackWhatItReads_data();
    void writesBackWhatItReads();
    void saveRemovesLeftovers();
    void saveKeepsLinkAndPermissions();
    void loadFailure_data();
    void loadFailure();
    void missingFileReadsEmpty();
    void nulBytesMarkDamage();

private:
    static QByteArray placementText();
};

// A placement file with a long section of someone else's after ours: larger than a 4 KB page.
QByteArray tst_IniFile::placementText()
{
    // The first section is 10 + 11 + 23 = 44 bytes long, and the tests that expect a key added to
    // it cut the text there with sliced(44). Changing this line means changing that number too.
    QByteArray text = "[TfMain]\r\nShowCmd=1\r\nNormPos=10,20,410,320\r\n[Other]\r\n";
    // The 300 lines bring the text to 9,243 bytes, more than the 4096 bytes that one full-disk row
    // leaves free.
    for (int i = 0; i < 300; ++i)
        text += "key" + QByteArray::number(i) + "=a value somebody keeps\r\n";
    return text;
}

// Sections and keys match in any case, blanks around names and values do not count, and the first
// match wins. The value column matters only where present is true.
void tst_IniFile::read_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << QByteArray("[S]\r\nk=v\r\n") << "S"
                           << "k" << true << "v";
    QTest::newRow("LF line ends") << QByteArray("[S]\nk=v\n") << "S"
                                  << "k" << true << "v";
    // Both sections hold k, so a reader that missed the lone CRs or the section borders would not
    // find "v" in S.
    QTest::newRow("CR line ends") << QByteArray("[A]\rk=a\r[S]\rk=v\r") << "S"
                                  << "k" << true << "v";
    QTest::newRow("CR line ends, last line open") << QByteArray("[S]\rj=1\rk=v") << "S"
                                                  << "k" << true << "v";
    QTest::newRow("mixed line ends") << QByteArray("[A]\r\nk=a\n[S]\rk=v\r\nj=1\n") << "S"
                                     << "k" << true << "v";
    // The CR cuts the value after "v"; the "w" left over is a line without equals and is ignored.
    QTest::newRow("CR ends the value") << QByteArray("[S]\rk=v\rw\r") << "S"
                                       << "k" << true << "v";
    QTest::newRow("no final line end") << QByteArray("[S]\r\nk=v") << "S"
                                       << "k" << true << "v";
    QTest::newRow("section name any case") << QByteArray("[tfmain]\nk=v\n") << "TfMain"
                                           << "k" << true << "v";
    QTest::newRow("key name any case") << QByteArray("[S]\nNormPos=v\n") << "S"
                                       << "NORMPOS" << true << "v";
    // Blanks and tabs go at both ends of the key and the value, but the one inside "v w" stays.
    QTest::newRow("blanks around equals") << QByteArray("[S]\n  k \t=  v w \t\n") << "S"
                                          << "k" << true << "v w";
    QTest::newRow("blanks inside brackets") << QByteArray("  [ S ]  \nk=v\n") << "S"
                                            << "k" << true << "v";
    QTest::newRow("text after closing bracket") << QByteArray("[S] ; note\nk=v\n") << "S"
                                                << "k" << true << "v";
    // An empty value is still a value: present is true here, unlike for a key that is not there.
    QTest::newRow("empty value") << QByteArray("[S]\nk=\n") << "S"
                                 << "k" << true << "";
    // The first equals sign divides key from value; later ones belong to the value.
    QTest::newRow("equals inside value") << QByteArray("[S]\nk=a=b\n") << "S"
                                         << "k" << true << "a=b";
    QTest::newRow("comment line is no key") << QByteArray("[S]\n;k=x\nk=v\n") << "S"
                                            << "k" << true << "v";
    QTest::newRow("indented comment") << QByteArray("[S]\n  ; k=x\n") << "S"
                                      << "k" << false << "";
    QTest::newRow("first duplicate key wins") << QByteArray("[S]\nk=1\nK=2\n") << "S"
                                              << "k" << true << "1";
    // [s] is the same section name as [S], but sections are not merged. The search stays in the
    // first one, so j is not found although the second has it.
    QTest::newRow("first duplicate section wins") << QByteArray("[S]\nk=1\n[s]\nk=2\nj=3\n") << "S"
                                                  << "j" << false << "";
    QTest::newRow("line without equals ignored") << QByteArray("[S]\nk\nk=v\n") << "S"
                                                 << "k" << true << "v";
    QTest::newRow("key before any section") << QByteArray("k=v\n[S]\n") << "S"
                                            << "k" << false << "";
    QTest::newRow("key of another section") << QByteArray("[A]\nk=v\n[S]\nj=1\n") << "S"
                                            << "k" << false << "";
    QTest::newRow("section ends at next header") << QByteArray("[S]\nj=1\n[A]\nk=v\n") << "S"
                                                 << "k" << false << "";
    QTest::newRow("missing section") << QByteArray("[A]\nk=v\n") << "S"
                                     << "k" << false << "";
    QTest::newRow("empty key name ignored") << QByteArray("[S]\n=v\n") << "S"
                                            << "" << false << "";
    // The three mark bytes must not become part of the line, or the header would not start with
    // its bracket.
    QTest::newRow("UTF-8 mark before first section") << QByteArray("\xEF\xBB\xBF[S]\nk=v\n") << "S"
                                                     << "k" << true << "v";
    // Latin-1 gives each byte the character of the same number, \xE9 becoming U+00E9, so no byte
    // is invalid and writing can restore it exactly.
    QTest::newRow("bytes read as Latin-1") << QByteArray("[S]\nk=\xE9\xFF\n") << "S"
                                           << "k" << true << "\u00E9\u00FF";
}

// Parses from memory; the file name is never opened, because neither load() nor save() is called.
void tst_IniFile::read()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, present);
    QFETCH(QString, value);

    IniFile ini(QStringLiteral("unused.INI"));
    ini.setBytes(text);
    const std::optional<QString> found = ini.value(section, key);
    QCOMPARE(found.has_value(), present);
    if (present)
        QCOMPARE(*found, value);
}

// Each row gives the complete text before and after, so a change to a line that should have been
// left alone shows up as well.
void tst_IniFile::setValue_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("empty file") << QByteArray() << "S"
                                << "k"
                                << "v" << QByteArray("[S]\r\nk=v\r\n");
    QTest::newRow("replaced where it stands") << QByteArray("[S]\r\na=1\r\nk=old\r\nb=2\r\n") << "S"
                                              << "k"
                                              << "new" << QByteArray("[S]\r\na=1\r\nk=new\r\nb=2\r\n");
    // The line is rebuilt as key=value with the caller's spelling, losing its indent and blanks,
    // while the header keeps its own [s].
    QTest::newRow("any case replaces") << QByteArray("[s]\r\n  K = old\r\n") << "S"
                                       << "k"
                                       << "new" << QByteArray("[s]\r\nk=new\r\n");
    // The line replaced is the one value() would read, so a value set is the value found again;
    // the later duplicate stays.
    QTest::newRow("first duplicate replaced") << QByteArray("[S]\r\nk=1\r\nk=2\r\n") << "S"
                                              << "k"
                                              << "3" << QByteArray("[S]\r\nk=3\r\nk=2\r\n");
    // The key goes after the last line that is not blank, which leaves the empty line between the
    // sections where it was.
    QTest::newRow("new key after last line, before blanks")
        << QByteArray("[S]\r\na=1\r\n\r\n[T]\r\nx=y\r\n") << "S"
        << "k"
        << "v" << QByteArray("[S]\r\na=1\r\nk=v\r\n\r\n[T]\r\nx=y\r\n");
    QTest::newRow("new key in empty section") << QByteArray("[S]\r\n[T]\r\n") << "S"
                                              << "k"
                                              << "v" << QByteArray("[S]\r\nk=v\r\n[T]\r\n");
    // Lines that are not touched keep their text, even "odd line" without equals and the blanks in
    // "x = y".
    QTest::newRow("new section at end, others kept as they were")
        << QByteArray("; top\r\n[A]\r\nodd line\r\nx = y\r\n") << "S"
        << "k"
        << "v" << QByteArray("; top\r\n[A]\r\nodd line\r\nx = y\r\n[S]\r\nk=v\r\n");
    QTest::newRow("commented key not taken") << QByteArray("[S]\r\n;k=1\r\n") << "S"
                                             << "k"
                                             << "2" << QByteArray("[S]\r\n;k=1\r\nk=2\r\n");
    // Line ends are not kept per line: the whole text is written with CRLF, including sections
    // that were not changed.
    QTest::newRow("LF file written with CRLF") << QByteArray("[A]\nx=y\n[S]\nk=1\n") << "S"
                                               << "k"
                                               << "2" << QByteArray("[A]\r\nx=y\r\n[S]\r\nk=2\r\n");
    QTest::newRow("CR file written with CRLF") << QByteArray("[A]\rx=y\r[S]\rk=1\r") << "S"
                                               << "k"
                                               << "2" << QByteArray("[A]\r\nx=y\r\n[S]\r\nk=2\r\n");
    // The first CR ends the header and CR LF ends an empty line, so two line ends are written
    // after [S].
    QTest::newRow("CR CR LF keeps the empty line") << QByteArray("[S]\r\r\nk=1\r\n") << "S"
                                                   << "k"
                                                   << "2" << QByteArray("[S]\r\n\r\nk=2\r\n");
    // \xE9 followed by a line end is not valid UTF-8, so a pass through a UTF-8 decoder would lose
    // it. Reading as Latin-1 keeps it.
    QTest::newRow("other bytes survive") << QByteArray("[A]\r\nname=\xD0\x9C\xE9\r\n") << "S"
                                         << "k"
                                         << "v" << QByteArray("[A]\r\nname=\xD0\x9C\xE9\r\n[S]\r\nk=v\r\n");
    // The line made of NULs vanishes altogether instead of staying as an empty one, and "x\0=y"
    // becomes "x=y". QByteArrayLiteral is needed because a QByteArray made from a plain char
    // pointer ends at the first NUL.
    QTest::newRow("NUL bytes dropped") << QByteArrayLiteral("[S]\r\nk=1\r\n\0\0\0\0\r\nx\0=y\r\n") << "S"
                                       << "k"
                                       << "2" << QByteArray("[S]\r\nk=2\r\nx=y\r\n");
}

void tst_IniFile::setValue()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    IniFile ini(QStringLiteral("unused.INI"));
    ini.setBytes(before);
    ini.setValue(section, key, value);
    QCOMPARE(ini.toBytes(), after);
}

void tst_IniFile::saveWritesWholeFileWithCrlf()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("citymap.INI"));
    // Starts with LF ends, so the CRLF in the foreign section below shows that the file is written
    // anew as a whole.
    writeFile(fileName, "[Other]\nkeep=this\n");

    IniFile ini(fileName);
    ini.load();
    ini.setValue(QStringLiteral("TfMain"), QStringLiteral("FormVersion"), QStringLiteral("0"));
    ini.setValue(QStringLiteral("TfMain"), QStringLiteral("Visible"), QStringLiteral("1"));
    ini.save();

    QCOMPARE(readFile(fileName),
             QByteArray("[Other]\r\nkeep=this\r\n[TfMain]\r\nFormVersion=0\r\nVisible=1\r\n"));
    // The list of files also proves that the temporary file is gone.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("citymap.INI")});
}

// Two folder levels are missing, and save() has to make both. No load() comes first: a new IniFile
// is empty and can be filled at once.
void tst_IniFile::saveCreatesMissingFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("config/deeper/citymap.INI"));
    IniFile ini(fileName);
    ini.setValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    ini.save();
    QCOMPARE(readFile(fileName), QByteArray("[S]\r\nk=v\r\n"));
}

void tst_IniFile::saveFailure_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("folder is a file") << "folder-is-file";
    QTest::newRow("read-only folder") << "read-only";
}

// Both cases must end in the same message with the full file name, whatever the system's reason
// was.
void tst_IniFile::saveFailure()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString fileName;
    if (how == u"folder-is-file") {
        // The folder part of the name is a plain file, so the folder can be neither used nor
        // created.
        writeFile(dir.filePath(QStringLiteral("plain")), "x");
        fileName = dir.filePath(QStringLiteral("plain/citymap.INI"));
    } else {
        // Permission bits do not hold root back, so the save would succeed and the case would
        // prove nothing.
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        const QString folder = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(folder));
        fileName = folder + QStringLiteral("/citymap.INI");
        writeFile(fileName, "[S]\r\nk=old\r\n");
        // The file itself stays writable; what 0555 forbids is creating another file beside it.
        // The save must then fail and not fall back on overwriting the old file in place.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    }

    IniFile ini(fileName);
    ini.setValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new"));
    try {
        ini.save();
        QFAIL("save succeeded");
    } catch (const CitymapError &error) {
        QCOMPARE(error.message(), QStringLiteral("Не могу записать в ") + fileName);
    }
    // The folder gets its write permission back so that QTemporaryDir can delete what is in it.
    if (how == u"read-only") {
        QCOMPARE(readFile(fileName), QByteArray("[S]\r\nk=old\r\n"));
        ::chmod(QFile::encodeName(QFileInfo(fileName).path()).constData(), 0755);
    }
}

void tst_IniFile::saveOnFullDisk_data()
{
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("fits");

    QTest::newRow("no block free") << qint64(0) << false;
    QTest::newRow("one page free, the file needs two") << qint64(4096) << false;
    QTest::newRow("room enough") << qint64(64 * 1024) << true;
}

// The old file is written first and the rest of the disk filled afterwards. The new text needs
// blocks of its own while the old file still holds its blocks, so free space smaller than the new
// text makes the save fail.
void tst_IniFile::saveOnFullDisk()
{
    QFETCH(qint64, freeBytes);
    QFETCH(bool, fits);

    FullFileSystem disk;
    // An empty string means the disk was mounted; otherwise it holds the reason, and the test is
    // skipped rather than failed where mounting is not possible.
    if (const QString why = disk.mount(256); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString fileName = disk.filePath(QStringLiteral("citymap.INI"));
    const QByteArray old = placementText();
    writeFile(fileName, old);
    QVERIFY(disk.fill(freeBytes));

    IniFile ini(fileName);
    ini.load();
    ini.setValue(QStringLiteral("TfMain"), QStringLiteral("Visible"), QStringLiteral("0"));
    // Both outcomes are checked against fits, so a save that succeeds without room is an error
    // just as a failure with room is.
    try {
        ini.save();
        QVERIFY2(fits, "save succeeded on a full disk");
        // Visible=0 goes in after NormPos, the last line of its section; from byte 44 on, where
        // [Other] starts, the old text must follow unchanged.
        QCOMPARE(readFile(fileName),
                 "[TfMain]\r\nShowCmd=1\r\nNormPos=10,20,410,320\r\nVisible=0\r\n" + old.sliced(44));
    } catch (const CitymapError &error) {
        QVERIFY2(!fits, qPrintable(error.message()));
        QCOMPARE(error.message(), QStringLiteral("Не могу записать в ") + fileName);
        // The old file must be whole, not cut short or emptied.
        QCOMPARE(readFile(fileName), old);
    }
    // No temporary file is left behind to fill the disk further.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("citymap.INI"), QStringLiteral("filler")}));
}

// The save adds "Visible=0\r\n", 11 bytes, to the 9,243 of placementText(). A limit of size + 10
// is therefore one byte short, and size + 11 is exactly enough.
void tst_IniFile::saveBeyondFileSizeLimit_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("fits");

    QTest::newRow("no byte may be written") << qint64(0) << false;
    QTest::newRow("cut in the first line") << qint64(5) << false;
    // The new first section is 44 + 11 = 55 bytes, so a cut at 100 leaves a file that looks sound
    // at its start but has lost most of [Other].
    QTest::newRow("cut after the first section") << qint64(100) << false;
    QTest::newRow("one byte short") << qint64(placementText().size() + 10) << false;
    QTest::newRow("room for all") << qint64(placementText().size() + 11) << true;
}

// A file size limit (RLIMIT_FSIZE, with SIGXFSZ ignored) fails writes the way a full disk does, for
// any user. It applies to the whole process, so the save runs in a child.
void tst_IniFile::saveBeyondFileSizeLimit()
{
    QFETCH(qint64, limit);
    QFETCH(bool, fits);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("citymap.INI"));
    const QByteArray old = placementText();
    writeFile(fileName, old);
    IniFile ini(fileName);
    // Loading and changing are done before the fork, so nothing but the save itself runs under the
    // limit.
    ini.load();
    ini.setValue(QStringLiteral("TfMain"), QStringLiteral("Visible"), QStringLiteral("0"));

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child leaves through _exit() on both of its paths. A normal return would go on running
    // the tests in a second process and destroy the QTemporaryDir that the parent still needs.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit size{};
        ::getrlimit(RLIMIT_FSIZE, &size);
        // Lowers the soft limit alone; the hard limit stays as getrlimit() reported it.
        size.rlim_cur = rlim_t(limit);
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
            ::_exit(10);
        // The exit code is the child's one way to report: 0 for saved, 1 for the expected error,
        // 12 for another message, 13 for another exception, and 10 above when the limit could not
        // be set.
        int code = 11;
        try {
            ini.save();
            code = 0;
        } catch (const CitymapError &error) {
            code = error.message() == QStringLiteral("Не могу записать в ") + fileName ? 1 : 12;
        } catch (...) {
            code = 13;
        }
        ::_exit(code);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal end; a child killed by a signal, as SIGXFSZ
    // would do by default, is caught here.
    QVERIFY2(WIFEXITED(status), "the saving child did not end normally");
    // Codes other than 0 and 1 fail in both cases, and the comparison prints which one came.
    QCOMPARE(WEXITSTATUS(status), fits ? 0 : 1);
    if (fits)
        QCOMPARE(readFile(fileName),
                 "[TfMain]\r\nShowCmd=1\r\nNormPos=10,20,410,320\r\nVisible=0\r\n" + old.sliced(44));
    else
        QCOMPARE(readFile(fileName), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("citymap.INI")});
}

void tst_IniFile::writesBackWhatItReads_data()
{
    // One foreign section of one long line k=aaa…: with LF ends "[Other]\n" and "k=…\n" are L + 11 bytes
    // for a value of L bytes, written with CRLF L + 13; the save then adds the 21 bytes of
    // "[TfMain]\r\nVisible=1\r\n". The limit is 16 MiB (16,777,216 bytes) as written; a file not in that
    // form leaves 64 KiB (65,536 bytes) of it for the keys set before a save: L + 13 <= 16,711,680.
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<int>("valueLength");
    QTest::addColumn<bool>("readable");
    QTest::newRow("13 MiB with LF ends") << QByteArray("\n") << 13 * 1024 * 1024 << true;
    // 16,711,667 + 13 = 16,711,680, exactly the limit less the room; the next row is one byte more
    // and must be refused.
    QTest::newRow("LF ends, rewrite filling the limit less the room") << QByteArray("\n") << 16711667 << true;
    QTest::newRow("LF ends, rewrite one byte into the room") << QByteArray("\n") << 16711668 << false;
    // Already in the form it is written in, so the room is not held back: 16,777,182 + 13 + 21 =
    // 16,777,216, the limit to the byte.
    QTest::newRow("CRLF ends, save filling the limit") << QByteArray("\r\n") << 16777182 << true;
    // 16,777,204 + 13 = 16,777,217, too large before a key is even added.
    QTest::newRow("CRLF ends, one byte over the limit") << QByteArray("\r\n") << 16777204 << false;
}

// A file is read only when it can be written back with the keys a program sets, and what is written is
// read again: a close never fails on a file that the start read.
void tst_IniFile::writesBackWhatItReads()
{
    QFETCH(QByteArray, lineEnd);
    QFETCH(int, valueLength);
    QFETCH(bool, readable);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("citymap.INI"));
    const QByteArray old = "[Other]" + lineEnd + "k=" + QByteArray(valueLength, 'a') + lineEnd;
    writeFile(fileName, old);

    IniFile ini(fileName);
    try {
        ini.load();
        QVERIFY2(readable, "a file too large to write back was read");
    } catch (const CitymapError &error) {
        QVERIFY2(!readable, qPrintable(error.message()));
        QCOMPARE(error.message(), QStringLiteral("Не могу прочитать ") + fileName);
        // A refused file leaves nothing half read in the object.
        QCOMPARE(ini.toBytes(), QByteArray());
        return;
    }
    ini.setValue(QStringLiteral("TfMain"), QStringLiteral("Visible"), QStringLiteral("1"));
    ini.save();
    // The two CRLF lines take valueLength + 13 bytes whichever line ends the file had before, and
    // the new section takes 21.
    QCOMPARE(QFileInfo(fileName).size(), qint64(valueLength) + 13 + 21);
    // A second object reads the file, so the values come from the disk and not from what the first
    // one still holds.
    IniFile again(fileName);
    again.load();
    // Compares the length alone, which keeps a failure from printing millions of characters.
    QCOMPARE(again.value(QStringLiteral("Other"), QStringLiteral("k")).value_or(QString()).size(),
             valueLength);
    QCOMPARE(again.value(QStringLiteral("TfMain"), QStringLiteral("Visible")),
             std::optional<QString>(QStringLiteral("1")));
}

// A save killed between writing its temporary file and the rename leaves the file behind; the next
// save removes it, and nothing else: not another save's file while that save runs, not a file of the
// user's or of another program.
void tst_IniFile::saveRemovesLeftovers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("citymap.INI"));
    writeFile(fileName, "[TfMain]\r\nVisible=0\r\n");
    // Each name misses one condition for removal: .backup is no save name, Held12 is locked,
    // toolong has seven characters after the dash where a temporary name has six, and the last
    // belongs to other.INI. The names stand in sorted order because the listing below is compared
    // with them.
    const QStringList kept = {QStringLiteral("citymap.INI.backup"), QStringLiteral("citymap.INI.save-Held12"),
                              QStringLiteral("citymap.INI.save-toolong"),
                              QStringLiteral("other.INI.save-AbCdEf")};
    // The one added here, citymap.INI.save-AbCdEf, meets the conditions and must be gone after the
    // save.
    for (const QString &name : kept + QStringList{QStringLiteral("citymap.INI.save-AbCdEf")})
        writeFile(dir.filePath(name), "[TfMain]\r\nVisible=1\r\n");
    QFile held(dir.filePath(QStringLiteral("citymap.INI.save-Held12")));
    QVERIFY(held.open(QIODevice::ReadOnly));
    // Plays the part of another save still running. A flock() lock belongs to the open file, not
    // to the process, so it also stands against a second open from this same process. The QFile
    // has to stay open until the save is over.
    QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);

    IniFile ini(fileName);
    ini.load();
    ini.setValue(QStringLiteral("TfMain"), QStringLiteral("Visible"), QStringLiteral("1"));
    ini.save();
    QCOMPARE(readFile(fileName), QByteArray("[TfMain]\r\nVisible=1\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             QStringList{QStringLiteral("citymap.INI")} + kept);
}

// The file a link leads to is replaced, the link stays, and so do the file's permissions.
void tst_IniFile::saveKeepsLinkAndPermissions()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dotfiles")));
    // The real file lies in another folder than the link, so a save that worked on the link's own
    // path would put a plain file in the link's place.
    const QString real = dir.filePath(QStringLiteral("dotfiles/citymap.INI"));
    const QString fileName = dir.filePath(QStringLiteral("citymap.INI"));
    writeFile(real, "[S]\r\nk=old\r\n");
    // 0640 differs from the usual 0644 and from the 0600 of a private temporary file, so
    // permissions not carried over would be seen.
    QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
    QVERIFY(QFile::link(real, fileName));

    IniFile ini(fileName);
    ini.load();
    ini.setValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new"));
    ini.save();
    QVERIFY(QFileInfo(fileName).isSymLink());
    QCOMPARE(readFile(real), QByteArray("[S]\r\nk=new\r\n"));
    // The word struct is needed, because a function has the name stat as well.
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(real).constData(), &status), 0);
    // The mask drops the file type bits and keeps the permissions together with the set-id and
    // sticky bits.
    QCOMPARE(status.st_mode & 07777, mode_t(0640));
    // The temporary file must be gone from the folder of the real file too.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("dotfiles"))).entryList(QDir::Files),
             QStringList{QStringLiteral("citymap.INI")});
}

void tst_IniFile::loadFailure_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a pipe") << "fifo";
    QTest::newRow("a device") << "device";
    QTest::newRow("no read permission") << "unreadable";
    QTest::newRow("far too large") << "large";
}

// Whatever stands in the file's place, load() has to return with an error: it must neither wait
// for ever nor read without end.
void tst_IniFile::loadFailure()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("citymap.INI"));
    // The system calls below take bytes, so the name is encoded as QFile does it.
    const QByteArray nativeName = QFile::encodeName(fileName);
    if (how == u"folder") {
        QVERIFY(QDir().mkdir(fileName));
    } else if (how == u"fifo") {
        // Opening a pipe nobody writes to would block for ever.
        QVERIFY(::mkfifo(nativeName.constData(), 0644) == 0);
    } else if (how == u"device") {
        // A device reads without end: a link to one stands in the file's place.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), fileName));
    } else if (how == u"unreadable") {
        if (geteuid() == 0)
            QSKIP("root reads files without read permission");
        writeFile(fileName, "[S]\r\nk=v\r\n");
        QVERIFY(::chmod(nativeName.constData(), 0) == 0);
    } else {
        // Resizing gives a file of 64 MiB, four times the 16 MiB limit, without writing that much
        // data.
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(64 * 1024 * 1024));
    }

    IniFile ini(fileName);
    try {
        ini.load();
        QFAIL("load succeeded");
    } catch (const CitymapError &error) {
        QCOMPARE(error.message(), QStringLiteral("Не могу прочитать ") + fileName);
    }
}

// A missing file is no error, unlike one that cannot be read: load() returns normally, with no
// content and no damage mark.
void tst_IniFile::missingFileReadsEmpty()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    IniFile ini(dir.filePath(QStringLiteral("absent.INI")));
    ini.load();
    QVERIFY(!ini.isDamaged());
    QCOMPARE(ini.toBytes(), QByteArray());
}

// NUL bytes set the damage mark but do not stop the reading, so the keys in front of them can
// still be used.
void tst_IniFile::nulBytesMarkDamage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("citymap.INI"));
    writeFile(fileName, QByteArrayLiteral("[TfMain]\r\nShowCmd=1\r\n\0\0\0\0"));
    IniFile ini(fileName);
    ini.load();
    QVERIFY(ini.isDamaged());
    QCOMPARE(ini.value(QStringLiteral("TfMain"), QStringLiteral("ShowCmd")),
             std::optional<QString>(QStringLiteral("1")));

    writeFile(fileName, "[TfMain]\r\nShowCmd=1\r\n");
    // The same object loads the repaired file, which shows that the mark belongs to the latest
    // load and does not stick.
    ini.load();
    QVERIFY(!ini.isDamaged());
}

// None of these tests needs a window, so the main made here runs without a display.
QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_inifile.moc"
