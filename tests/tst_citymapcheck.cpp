/*
 * Runs the citymap-check program as a child process and compares its exit status and report,
 * mostly line by line, with what is expected for a given gazetteer. Most tests write a streets
 * file and a links file into a temporary folder, often by editing single lines of a known pair,
 * then start the tool through runCheck and inspect the Run it returns. Exit status 0 stands for a
 * sound gazetteer, 1 for violations and 2 for a wrong command line or an unreadable file. Expected
 * findings hold short placeholders for file names, which the tests replace with the temporary
 * paths before comparing.
 */
#include "cp1251.h"
#include "filebytes.h"
#include "jpegwriter.h"
#include "openednames.h"
#include "samplelines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What one run of the tool left behind. A default Run, with exitCode -1 and no output, means that
// the tool did not start, crashed or ran out of time, so a test expecting 0, 1 or 2 fails on it.
struct Run
{
    int exitCode = -1;
    // Standard output split into lines with the empty ones left out, so an index here counts
    // printed lines only. Checks on exact line breaks or on raw bytes need rawOut.
    QStringList out;
    QString err;
    QByteArray rawOut;
};

// The path is taken from the test's own executable and not from the working directory, so the
// tests can be started from anywhere. It relies on bin lying beside the folder that holds the test
// program.
QString checkProgram()
{
    return QCoreApplication::applicationDirPath() + "/../bin/citymap-check";
}

// Blocks until the tool ends. QProcess buffers both streams meanwhile, so a long report cannot
// stall the child on a full pipe.
Run runCheck(const QStringList &arguments)
{
    QProcess process;
    process.start(checkProgram(), arguments);
    Run run;
    // waitForFinished also returns false when the program could not be started, so a failed start,
    // a timeout after 60 seconds and a crash all end in the default Run. A tool still running is
    // killed when process goes out of scope.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.rawOut = process.readAllStandardOutput();
    run.out = QString::fromUtf8(run.rawOut).split(u'\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

struct Peak
{
    // Stays -1 when the child could not be spawned, could not be waited for or was ended by a
    // signal.
    int exitCode = -1;
    long maxRssKb = -1; // the child's own peak resident size
};

// Runs the check tool with its standard output into `output` and waits for that one process with wait4,
// whose figures are the child's own: RUSAGE_CHILDREN would give the largest of every child reaped so far.
Peak runCheckForPeak(const QStringList &arguments, const QString &output)
{
    // Owns the bytes of the arguments. argv below only points into them, so this list must stay
    // alive and unchanged until posix_spawn has returned. The program's path comes first, as
    // argv[0].
    QList<QByteArray> words{QFile::encodeName(checkProgram())};
    for (const QString &argument : arguments)
        words << argument.toLocal8Bit();
    std::vector<char *> argv;
    // Iterates by non-const reference because data() must give a writable pointer into the stored
    // array, not into a copy that dies with the loop step.
    for (QByteArray &word : words)
        argv.push_back(word.data());
    // The argument vector has to end with a null pointer; posix_spawn finds its length that way.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray outputName = QFile::encodeName(output);
    // The file is opened in the child as its standard output, so the report goes straight to disk
    // and takes no memory in the test. O_TRUNC keeps the rest of an older, longer report from
    // staying behind the new one.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputName.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Peak peak;
    pid_t pid = -1;
    // posix_spawn gives its error as the return value, not in errno. argv.front() is a path with
    // slashes and PATH is not searched.
    const int spawned = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return peak;
    int status = 0;
    rusage usage{};
    // Option 0 makes this wait block until the child ends, with no time limit, unlike runCheck.
    // usage is meaningful only after wait4 has returned this pid.
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return peak;
    peak.exitCode = WEXITSTATUS(status);
    // Linux gives ru_maxrss in kilobytes, which is the unit the field's name promises.
    peak.maxRssKb = usage.ru_maxrss;
    return peak;
}

// Applies edits "S3=text" (street line 3 becomes text), "L4-" (link line 4 goes) to the lines.
void applyEdits(const QStringList &edits, QList<QByteArray> &streets, QList<QByteArray> &links)
{
    static const QRegularExpression pattern("^([SL])(\\d+)(=(.*)|-)$");
    for (const QString &edit : edits) {
        const auto match = pattern.match(edit);
        // A failing QVERIFY returns from this function only. The callers go on, so a test has to
        // ask QTest::currentTestFailed() after writing its files.
        QVERIFY2(match.hasMatch(), qPrintable(edit));
        QList<QByteArray> &lines = match.captured(1) == "S" ? streets : links;
        // Edits are applied in order, and a removal moves the later lines up at once. Line numbers
        // in a later edit therefore count the list as it then stands: "S1-" given five times
        // removes five lines.
        const int index = match.captured(2).toInt() - 1;
        QVERIFY(index >= 0 && index < lines.size());
        if (match.captured(3) == "-") {
            lines.removeAt(index);
        } else {
            // The text is turned into Windows-1251 bytes here, since the line lists hold file
            // bytes. The result is tested before it is dereferenced, so a row with a character
            // that cannot be encoded fails instead of writing a wrong line.
            const auto bytes = Cp1251::encode(match.captured(4));
            QVERIFY(bytes);
            lines[index] = *bytes;
        }
    }
}

// Whether `utf8` holds no control character but the line breaks: nothing that a terminal acts on.
bool onlyText(const QByteArray &utf8)
{
    // Decoding comes first because the bytes 0x80 to 0x9f are ordinary parts of Cyrillic letters
    // in UTF-8: "А" is D0 90. Only as characters do U+0080 to U+009F mean control codes.
    for (const QChar c : QString::fromUtf8(utf8)) {
        // Rejects U+0000 to U+001F except the line feed, then U+007F to U+009F. A tab or a
        // carriage return in the report counts as a failure too.
        if (c != u'\n' && (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)))
            return false;
    }
    return true;
}

// Gives the code units without a byte-order mark; a caller that wants one puts it in front. For
// "Ж", U+0416, little-endian gives 16 04 and big-endian 04 16.
QByteArray utf16(const QString &text, bool littleEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xff);
        const char high = char(c.unicode() >> 8);
        bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
    }
    return bytes;
}

// Cuts at line feeds only, so a carriage return stays at the end of its line.
QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    // A file ending in a line feed splits into one empty piece too many: "a\nb\n" gives "a", "b"
    // and "". Only that one is dropped, so a blank last line survives, and empty input gives an
    // empty list, not one blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// Qt Test calls the private slots as tests in the order of declaration, and a slot named like a
// test with _data added supplies the rows for it. writeEdited is a plain private method so that it
// is not run as a test.
class tst_CitymapCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void builtin();
    void violations_data();
    void violations();
    void crlfFile();
    void builtinCopy_data();
    void builtinCopy();
    void commandLineErrors_data();
    void commandLineErrors();
    void help();
    void unreadableFile_data();
    void unreadableFile();
    void notText_data();
    void notText();
    void cascade();
    void manyFindings_data();
    void manyFindings();
    void pictures_data();
    void pictures();
    void mapOfOnesOwn();
    void manyMarkerSegments();
    void opensEachLineFileOnce();

private:
    // Writes the edited lines to streets.txt and links.txt in `dir`.
    void writeEdited(const QTemporaryDir &dir, const QByteArray &streets, const QByteArray &links,
                     const QStringList &edits);
};

void tst_CitymapCheck::initTestCase()
{
    // A failure in initTestCase keeps the other tests from running, so a missing program is
    // reported once, with its path, and not as an exit status of -1 in test after test.
    QVERIFY2(QFile::exists(checkProgram()), qPrintable(checkProgram() + " is not built"));
}

// Splits both files into lines, applies the edits and writes the results back. A failed check
// inside it ends only this call, so callers look at QTest::currentTestFailed() before they run the
// tool.
void tst_CitymapCheck::writeEdited(const QTemporaryDir &dir, const QByteArray &streets,
                                   const QByteArray &links, const QStringList &edits)
{
    QList<QByteArray> streetLines = linesOf(streets);
    QList<QByteArray> linkLines = linesOf(links);
    applyEdits(edits, streetLines, linkLines);
    const auto text = [](const QList<QByteArray> &lines) {
        // No lines must give an empty file. Without this case the added line feed would make a
        // file of one blank line, which is a different input from no streets at all.
        return lines.isEmpty() ? QByteArray() : lines.join('\n') + '\n';
    };
    QVERIFY(writeFile(dir.filePath("streets.txt"), text(streetLines)));
    QVERIFY(writeFile(dir.filePath("links.txt"), text(linkLines)));
}

void tst_CitymapCheck::builtin()
{
    SKIP_UNLESS_BUILT_ON_SAMPLE();
    // Without arguments the tool checks the gazetteer it was built with, which is why the figures
    // below hold only for a build on the sample city.
    const Run run = runCheck({});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.size() >= 4);
    QCOMPARE(run.out.mid(0, 3), (QStringList{"streets: 2226", "links: 3186", "repeated names: 18"}));
    // The count of 22 is fixed, while the street's key and name are left open by the pattern.
    QVERIFY2(
        QRegularExpression(R"(^most links on one street: 22 \(key \d+ ".+"\)$)").match(run.out[3]).hasMatch(),
        qPrintable(run.out[3]));
    // The sample city's figures are facts of the map.
    QCOMPARE(run.out.mid(4),
             (QStringList{"sheets linked: 30, numbered 1 to 30", "columns: 1 to 4", "violations: 0"}));
}

void tst_CitymapCheck::violations_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("expected"); // S: the streets file, L: the links file

    // The viewer's own messages, quoted.
    const QString range = "%2 %1 is outside -32768..32767; the viewer says \"%1 - неверное значение для поля "
                          "'%2'. Разрешенный диапазон - от -32768 до 32767\"";
    // %1 is the offending word and %2 the name of the field, in each of these templates but the
    // one for names. They are filled with the two-argument arg(), which replaces both in one pass.
    const QString notNumber =
        "%2 \"%1\" is not a number; the viewer says \"'%1' - неверное целое значение для поля '%2'\"";
    // A name over the limit, quoted as the report quotes it, and its length.
    const QString tooLong = "street name \"%1\" has %2 characters, at most 29 allowed";
    QTest::newRow("sound") << QStringList{} << QStringList{};
    QTest::newRow("street key not a number") << QStringList{"S3=3a;Садовая ул."}
                                             << QStringList{"S:3: " + notNumber.arg("3a", "UniKey"),
                                                            "L:4: link to street 3, which does not exist"};
    // The two links of street 2 stand on consecutive lines and fail for the same reason, so they
    // make one finding with a range of lines, not two.
    QTest::newRow("street key out of range")
        << QStringList{"S2=40000;1 Мая ул."}
        << QStringList{"S:2: " + range.arg("40000", "UniKey"),
                       "L:2: lines 2–3: links to streets that do not exist, the first to street 2"};
    QTest::newRow("every bad line reported")
        << QStringList{"L2=2;x;В;4", "L3=2;30;А;$"}
        << QStringList{"S:2: street 2 \"1 Мая ул.\" has no links", "L:2: " + notNumber.arg("x", "PictNum"),
                       "L:3: " + notNumber.arg("$", "Kvadrat")};
    QTest::newRow("sheet out of range")
        << QStringList{"L2=2;99999;В;4"} << QStringList{"L:2: " + range.arg("99999", "PictNum")};
    // A map has as many sheets and columns as it has; the viewer counts both from 1, in 16 bits.
    QTest::newRow("sheets and columns beyond the sample city's")
        << QStringList{"L2=2;31;В;5", "L3=2;32767;А;32767"} << QStringList{};
    // 0 fits the 16 bits and converts, so this is a finding about the value and has no message of
    // the viewer in it.
    QTest::newRow("sheet zero") << QStringList{"L2=2;0;В;4"}
                                << QStringList{"L:2: PictNum 0 below 1, the first sheet"};
    QTest::newRow("negative sheet") << QStringList{"L2=2;-3;В;4"}
                                    << QStringList{"L:2: PictNum -3 below 1, the first sheet"};
    QTest::newRow("column zero") << QStringList{"L2=2;14;В;0"}
                                 << QStringList{"L:2: Kvadrat 0 below 1, the first column"};
    QTest::newRow("column missing") << QStringList{"L2=2;14;В"} << QStringList{"L:2: Kvadrat missing"};
    // Empty fields are skipped, not read as empty words: "2;;В;4" gives the words 2, В and 4, so В
    // lands where the sheet number belongs.
    QTest::newRow("empty field shifts words")
        << QStringList{"L2=2;;В;4"} << QStringList{"L:2: " + notNumber.arg("В", "PictNum")};
    QTest::newRow("letter not a row letter")
        << QStringList{"L2=2;14;Г;4"} << QStringList{"L:2: Letter \"Г\" is not one of А, Б, В"};
    // This B is the Latin letter. It looks like the Cyrillic В, the third row letter, but has
    // another code, so the tool must refuse it.
    QTest::newRow("latin look-alike letter")
        << QStringList{"L2=2;14;B;4"} << QStringList{"L:2: Letter \"B\" is not one of А, Б, В"};
    QTest::newRow("lower-case letter")
        << QStringList{"L2=2;14;б;4"} << QStringList{"L:2: Letter \"б\" is not one of А, Б, В"};
    QTest::newRow("letter too long") << QStringList{"L2=2;14;ВВ;4"}
                                     << QStringList{"L:2: Letter \"ВВ\" is not one of А, Б, В"};
    // Both keys still exist, so no link is left dangling. Only the order is wrong, and each of the
    // two lines is reported.
    QTest::newRow("street keys swapped")
        << QStringList{"S1=2;1 Мая ул.", "S2=1;1 Мая пл."}
        << QStringList{"S:1: street key 2, expected 1: the n-th street must have key n",
                       "S:2: street key 1, expected 2: the n-th street must have key n"};
    QTest::newRow("street key gap") << QStringList{"S5=6;8 Марта ул."}
                                    << QStringList{
                                           "S:5: street key 6, expected 5: the n-th street must have key n",
                                           "S:5: street 6 \"8 Марта ул.\" has no links",
                                           "L:6: lines 6–8: links to streets that do not exist, the first to "
                                           "street 5"};
    QTest::newRow("link to a missing street")
        << QStringList{"L8=6;3;Б;1"} << QStringList{"L:8: link to street 6, which does not exist"};
    // The edit turns the only link of street 3 into a link of street 1 standing after those of
    // street 2, so street 3 is left without links as well as the order being broken.
    QTest::newRow("links not ascending")
        << QStringList{"L4=1;30;А;2"}
        << QStringList{
               "S:3: street 3 \"Садовая ул.\" has no links",
               "L:4: link of street 1 after street 2: links must be grouped by street in ascending order"};
    QTest::newRow("street without links")
        << QStringList{"L4-"} << QStringList{"S:3: street 3 \"Садовая ул.\" has no links"};
    QTest::newRow("empty street name") << QStringList{"S3=3;"} << QStringList{"S:3: empty street name"};
    // A blank line still counts as the third street line, so it lacks both its key and its name,
    // and the link to street 3 dangles.
    QTest::newRow("blank street line")
        << QStringList{"S3="}
        << QStringList{"S:3: street key missing, expected 3", "S:3: empty street name",
                       "L:4: link to street 3, which does not exist"};
    // 29 characters is the longest name accepted. The next row, with 30, is the first over the
    // limit, so the pair fixes the boundary from both sides.
    QTest::newRow("name of 29 characters") << QStringList{"S3=3;" + QString(29, u'Ж')} << QStringList{};
    QTest::newRow("name of 30 characters") << QStringList{"S3=3;" + QString(30, u'Ж')}
                                           << QStringList{"S:3: " + tooLong.arg(QString(30, u'Ж'), "30")};
    QTest::newRow("name cut by the table") << QStringList{"S3=3;" + QString(33, u'Ж')}
                                           << QStringList{"S:3: " + tooLong.arg(QString(33, u'Ж'), "33")};
    // The name has 3 + 28 = 31 characters and contains "%1" itself. It must come out unchanged, in
    // the tool's report as well as in this expected text, where the two-argument arg() does not
    // search inserted text again.
    QTest::newRow("name with a placeholder")
        << QStringList{"S3=3;%1 " + QString(28, u'Ж')}
        << QStringList{"S:3: " + tooLong.arg("%1 " + QString(28, u'Ж'), "31")};
    QTest::newRow("leading blank") << QStringList{"S3=3; Садовая ул."}
                                   << QStringList{
                                          "S:3: street name \" Садовая ул.\" has leading or trailing blanks"};
    QTest::newRow("trailing blank")
        << QStringList{"S3=3;Садовая ул. "}
        << QStringList{"S:3: street name \"Садовая ул. \" has leading or trailing blanks"};
    QTest::newRow("name three times")
        << QStringList{"S5=5;Садовая ул."}
        << QStringList{
               "S:3: street name \"Садовая ул.\" occurs 3 times (lines 3, 4, 5), at most twice allowed"};
    QTest::newRow("loading goes on after bad lines")
        << QStringList{"S1=a;1 Мая пл.", "S2=b;1 Мая ул.", "S4=3;Садовая ул.", "L8=5;3;Б;z"}
        << QStringList{"S:1: lines 1–2: UniKey not a number on every line; on line 1 the viewer says "
                       "\"'a' - неверное целое значение для поля 'UniKey'\"",
                       "S:4: street key 3, expected 4: the n-th street must have key n",
                       "L:1: lines 1–3: links to streets that do not exist, the first to street 1",
                       "L:5: link to street 4, which does not exist",
                       "L:8: " + notNumber.arg("z", "Kvadrat")};
    QTest::newRow("names in Latin letters only")
        << QStringList{"S1=1;Lenina ul.", "S2=2;Mira ul.", "S3=3;Sadovaya ul.", "S4=4;Sadovaya ul.",
                       "S5=5;8 Marta ul."}
        << QStringList{};

    // Bytes that are not text are reported and never written out as they are.
    QTest::newRow("byte 0x98") << QStringList{"S3=3;Садо" + QString(QChar(0x98)) + "вая ул."}
                               << QStringList{"S:3: byte 0x98 in column 7 is not text"};
    // "3;Садовая ул." takes 13 columns, so the NUL stands in column 14 and the escape byte in 15.
    // The "[31m" behind them is ordinary text and is not counted.
    QTest::newRow("NUL and an escape sequence")
        << QStringList{"S3=3;Садовая ул." + QString(QChar(0)) + QChar(0x1b) + "[31m"}
        << QStringList{"S:3: 2 bytes that are not text, the first 0x00 in column 14"};
    // The control byte follows 2 + 30 characters, in column 33. It counts as one character of the
    // name, hence 31, although it is quoted as the four characters \x01.
    QTest::newRow("control byte in a quoted name")
        << QStringList{"S3=3;" + QString(30, u'Ж') + QChar(1)}
        << QStringList{"S:3: byte 0x01 in column 33 is not text",
                       "S:3: " + tooLong.arg(QString(30, u'Ж') + "\\x01", "31")};
    QTest::newRow("control byte as the letter") << QStringList{"L2=2;14;" + QString(QChar(0x1b)) + ";4"}
                                                << QStringList{"L:2: byte 0x1b in column 6 is not text",
                                                               "L:2: Letter \"\\x1b\" is not one of А, Б, В"};
    QTest::newRow("tab") << QStringList{"S3=3;Садовая\tул."}
                         << QStringList{"S:3: byte 0x09 in column 10 is not text"};
    // Neighbouring lines with such bytes are joined into one finding that describes the first line
    // only: after "2;1 Мая", seven characters, the escape byte is in column 8.
    QTest::newRow("control bytes on consecutive lines")
        << QStringList{"S2=2;1 Мая" + QString(QChar(0x1b)) + "ул.",
                       "S3=3;" + QString(QChar(0x7f)) + "Садовая ул."}
        << QStringList{
               "S:2: lines 2–3: bytes that are not text on every line, on line 2 the first 0x1b in column 8"};

    // Long words are quoted cut, with their length.
    QTest::newRow("name of 40 characters") << QStringList{"S3=3;" + QString(40, u'Ж')}
                                           << QStringList{"S:3: " + tooLong.arg(QString(40, u'Ж'), "40")};
    // 40 characters are still quoted whole. From 41 on the quote holds the first 40 and an
    // ellipsis, while the count remains that of the full name.
    QTest::newRow("name of 41 characters")
        << QStringList{"S3=3;" + QString(41, u'Ж')}
        << QStringList{"S:3: " + tooLong.arg(QString(40, u'Ж') + "…", "41")};
    // 50 letters and a blank make 51 characters. The blank falls in the part that is cut off, so
    // the second finding states the length beside the shortened quote.
    QTest::newRow("long name with a trailing blank")
        << QStringList{"S3=3;" + QString(50, u'Ж') + ' '}
        << QStringList{"S:3: " + tooLong.arg(QString(40, u'Ж') + "…", "51"),
                       "S:3: street name \"" + QString(40, u'Ж') +
                           "…\" (51 characters) has leading or trailing blanks"};
    // The key is cut in both places where it is quoted, in the tool's own words and in the message
    // of the viewer.
    QTest::newRow("long key") << QStringList{"S3=" + QString(45, u'Ж') + ";Садовая ул."}
                              << QStringList{
                                     "S:3: UniKey \"" + QString(40, u'Ж') +
                                         "…\" (45 characters) is not a number; the viewer says \"'" +
                                         QString(40, u'Ж') +
                                         "…' (45 characters) - неверное целое значение для поля 'UniKey'\"",
                                     "L:4: link to street 3, which does not exist"};
    QTest::newRow("long letter") << QStringList{"L2=2;14;" + QString(50, u'В') + ";4"}
                                 << QStringList{"L:2: Letter \"" + QString(40, u'В') +
                                                "…\" (50 characters) is not one of А, Б, В"};
    // Each "S1-" takes the line that is first at that moment, so five of them empty the file of
    // five. With no line to point at, the finding carries the file name alone.
    QTest::newRow("empty streets file")
        << QStringList{"S1-", "S1-", "S1-", "S1-", "S1-"}
        << QStringList{"S: no streets", "L:1: lines 1–8: links to streets that do not exist, the "
                                        "first to street 1"};
}

// Compares everything from the "violations" line to the end of the report, so a missing finding,
// an additional one or a changed order fails the row.
void tst_CitymapCheck::violations()
{
    QFETCH(QStringList, edits);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeEdited(dir, readFile(CITYMAP_TEST_DATA "/gazetteer-small-streets.txt"),
                readFile(CITYMAP_TEST_DATA "/gazetteer-small-links.txt"), edits);
    // The checks in writeEdited return only from that method. Without this test the tool would run
    // on files that may be incomplete, and a second, misleading failure would follow.
    if (QTest::currentTestFailed())
        return;
    const QString streets = dir.filePath("streets.txt");
    const QString links = dir.filePath("links.txt");

    const Run run = runCheck({"--streets", streets, "--links", links});
    QCOMPARE(run.exitCode, expected.isEmpty() ? 0 : 1);
    // Tested on the raw bytes, before any splitting, because several rows put control bytes into
    // names that the report quotes.
    QVERIFY(onlyText(run.rawOut));
    // indexOf with a regular expression accepts only a line that matches as a whole. The place is
    // looked up here, and at least four lines must stand before it.
    const int start = int(run.out.indexOf(QRegularExpression("violations: \\d+")));
    QVERIFY(start >= 4);
    QCOMPARE(run.out[start], QString("violations: %1").arg(expected.size()));
    // The leading letter gives way to the real path: "S:3: empty street name" becomes the path of
    // streets.txt followed by ":3: empty street name". expected is the row's own copy, so it can
    // be changed here.
    for (QString &line : expected) {
        if (line.startsWith("S:"))
            line = streets + line.mid(1);
        else if (line.startsWith("L:"))
            line = links + line.mid(1);
    }
    QCOMPARE(run.out.mid(start + 1), expected);
}

// Carriage returns at the line ends must not become part of the names. Otherwise the quoted "8
// Марта ул." would carry one more byte, and the lines would be reported for bytes that are not
// text.
void tst_CitymapCheck::crlfFile()
{
    const Run run = runCheck({"--streets", CITYMAP_TEST_DATA "/gazetteer-crlf-streets.txt", "--links",
                              CITYMAP_TEST_DATA "/gazetteer-small-links.txt"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out,
             (QStringList{"streets: 5", "links: 8", "repeated names: 1",
                          "most links on one street: 3 (key 5 \"8 Марта ул.\")",
                          "sheets linked: 6, numbered 1 to 30", "columns: 1 to 4", "violations: 0"}));
}

void tst_CitymapCheck::builtinCopy_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("violation"); // S: the streets file, L: the links file

    QTest::newRow("unchanged copy") << QStringList{} << QString();
    QTest::newRow("word that is not a number")
        << QStringList{"L1=1;10;А;3x"}
        << "L:1: Kvadrat \"3x\" is not a number; the viewer says \"'3x' - неверное целое значение для поля "
           "'Kvadrat'\"";
    QTest::newRow("number out of range") << QStringList{"S100=40000;Садовая ул."}
                                         << "S:100: UniKey 40000 is outside -32768..32767; the viewer says "
                                            "\"40000 - неверное значение для поля "
                                            "'UniKey'. Разрешенный диапазон - от -32768 до 32767\"";
    QTest::newRow("keys out of order") << QStringList{"S7=8;x", "S8=7;y"}
                                       << "S:7: street key 8, expected 7: the n-th street must have key n";
    // 3186 is the last link line and 2226 the last street, so street 3000 does not exist and the
    // line is still in ascending order.
    QTest::newRow("link to a missing street")
        << QStringList{"L3186=3000;1;А;1"} << "L:3186: link to street 3000, which does not exist";
    QTest::newRow("empty street name") << QStringList{"S2000=2000;"} << "S:2000: empty street name";
    QTest::newRow("name five times")
        << QStringList{"S1=1;Ж", "S2=2;Ж", "S3=3;Ж", "S4=4;Ж", "S5=5;Ж"}
        << "S:1: street name \"Ж\" occurs 5 times (lines 1, 2, 3, 4, 5), at most twice allowed";
    // At most five line numbers are listed: five occurrences are shown in full by the row before,
    // and a sixth turns into "and 1 more".
    QTest::newRow("name six times: the lines are cut")
        << QStringList{"S1=1;Ж", "S2=2;Ж", "S3=3;Ж", "S4=4;Ж", "S5=5;Ж", "S6=6;Ж"}
        << "S:1: street name \"Ж\" occurs 6 times (lines 1, 2, 3, 4, 5 and 1 more), at most twice allowed";
}

void tst_CitymapCheck::builtinCopy()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, violation);

    // A copy of the sample city's lines, edited.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeEdited(dir, readFile(SampleLines::streetsFile()), readFile(SampleLines::linksFile()), edits);
    if (QTest::currentTestFailed())
        return;
    const QString streets = dir.filePath("streets.txt");
    const QString links = dir.filePath("links.txt");

    const Run run = runCheck({"--streets", streets, "--links", links});
    if (violation.isEmpty()) {
        QCOMPARE(run.exitCode, 0);
        // Stands after the check of the exit status, so that one is made in other builds too. Only
        // the comparison with the built-in data needs the sample city.
        SKIP_UNLESS_BUILT_ON_SAMPLE();
        const Run builtin = runCheck({});
        // The same lines read from files must give the same report, figures included, as the
        // built-in gazetteer.
        QCOMPARE(run.out, builtin.out);
        return;
    }
    QCOMPARE(run.exitCode, 1);
    if (violation.startsWith("S:"))
        violation = streets + violation.mid(1);
    else
        violation = links + violation.mid(1);
    QVERIFY2(run.out.contains(violation), qPrintable(run.out.join(u'\n')));
}

// The expected error is only the beginning of the message, so the rows do not depend on how the
// text goes on.
void tst_CitymapCheck::commandLineErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown option") << QStringList{"--pictures-of-cats"} << "citymap-check: Unknown option";
    QTest::newRow("option without its file") << QStringList{"--streets"} << "citymap-check: Missing value";
    QTest::newRow("missing file") << QStringList{"--links", "/nonexistent/links.txt"}
                                  << "citymap-check: cannot read /nonexistent/links.txt";
    QTest::newRow("stray argument") << QStringList{"streets.txt"}
                                    << "citymap-check: unexpected argument streets.txt";
}

void tst_CitymapCheck::commandLineErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    const Run run = runCheck(arguments);
    // 2 keeps a run that checked nothing apart from one that found violations. Standard output
    // must then be empty, since the error belongs on standard error.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(error), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
}

void tst_CitymapCheck::help()
{
    const Run run = runCheck({"--help"});
    QCOMPARE(run.exitCode, 0);
    // Neighbouring literals without a comma are one string, so the first three pieces are a single
    // long line of the help. Each entry has to equal a whole output line, which means that a long
    // paragraph must not be wrapped.
    for (const char *line : {"A line file is read only when it is a regular file of at most 64 MiB. A file "
                             "that is not Windows-1251 text (UTF-8, UTF-16, binary) is reported once, with "
                             "the command that converts it, and the gazetteer is not checked further.",
                             "Exit status:", "  0  the gazetteer is sound",
                             "  1  there is a violation (a file that is not Windows-1251 text included)",
                             "  2  the command line is wrong, or a file cannot be read (missing, not a "
                             "regular file, over 64 MiB)"})
        QVERIFY2(run.out.contains(QString::fromUtf8(line)), line);
}

void tst_CitymapCheck::unreadableFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // P: the file; the whole output when the file is read

    QTest::newRow("device") << "device" << 2 << "citymap-check: cannot read P: not a regular file\n";
    QTest::newRow("FIFO") << "fifo" << 2 << "citymap-check: cannot read P: not a regular file\n";
    QTest::newRow("directory") << "directory" << 2
                               << "citymap-check: cannot read P: a directory, not a file\n";
    QTest::newRow("one byte over 64 MiB")
        << "over" << 2 << "citymap-check: cannot read P: larger than 64 MiB, the limit for a line file\n";
    // Exactly 64 MiB passes the size limit and is read. The file holds nothing but NUL bytes and
    // no line feed, so it counts as one line and ends as a finding with status 1, not as an
    // unreadable file with status 2.
    QTest::newRow("64 MiB is read") << "limit" << 1
                                    << "P: NUL bytes on 1 of its 1 lines: not a text file\nviolations: 1\n";
}

void tst_CitymapCheck::unreadableFile()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath("streets.txt");
    if (kind == "device") {
        // Reading this device never comes to an end, so the tool has to refuse it by its type and
        // not by trying to read it.
        path = "/dev/zero";
    } else if (kind == "fifo") {
        // A FIFO without a writer blocks a plain open for reading. A tool that waited there would
        // run into the limit in runCheck and show exit status -1.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == "directory") {
        QVERIFY(QDir(dir.path()).mkdir("streets.txt"));
    } else {
        // Sparse: all NUL bytes, without writing them.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The limit is 67,108,864 bytes, and "over" adds a single byte. file is closed at the end
        // of this block, before the tool starts.
        QVERIFY(file.resize(64 * 1024 * 1024 + (kind == "over" ? 1 : 0)));
    }

    const Run run = runCheck({"--streets", path});
    QCOMPARE(run.exitCode, exitCode);
    // Replaces each capital P, so the messages in the rows must not contain another one. Text that
    // was put in is not searched again, so a P in the path does no harm.
    error.replace("P", path);
    if (exitCode == 2) {
        QCOMPARE(run.err, error);
        QVERIFY(run.out.isEmpty());
    } else {
        // Uses the raw output because the expected text includes its line breaks; here it is the
        // complete report.
        QCOMPARE(QString::fromUtf8(run.rawOut), error);
    }
}

void tst_CitymapCheck::notText_data()
{
    QTest::addColumn<QString>("encoding");     // of the street lines
    QTest::addColumn<bool>("linksToo");        // the link lines in UTF-8 as well
    QTest::addColumn<QStringList>("expected"); // S: the streets file, SC: its converted name; L, LC

    const QString utf8 = "UTF-8 text, not Windows-1251: convert it with iconv -f UTF-8 -t CP1251 %1 > %2";
    QTest::newRow("UTF-8") << "utf-8" << false << QStringList{"S: " + utf8.arg("S", "SC"), "violations: 1"};
    // Findings of this kind are counted per file, so two files in the wrong encoding make two
    // violations however many lines they have.
    QTest::newRow("both files UTF-8")
        << "utf-8" << true
        << QStringList{"S: " + utf8.arg("S", "SC"), "L: " + utf8.arg("L", "LC"), "violations: 2"};
    // tail -c +4 begins its output at the fourth byte, which drops the three bytes of the mark
    // before iconv sees the text.
    QTest::newRow("UTF-8 with a byte-order mark")
        << "utf-8 bom" << false
        << QStringList{
               "S: UTF-8 text with a byte-order mark, not Windows-1251: convert it with tail -c +4 S | "
               "iconv -f UTF-8 -t CP1251 > SC",
               "violations: 1"};
    // Behind the mark the text is already Windows-1251, so the command only cuts the mark off and
    // converts nothing.
    QTest::newRow("Windows-1251 after a byte-order mark")
        << "cp1251 bom" << false
        << QStringList{"S: starts with a UTF-8 byte-order mark, which is not Windows-1251 text: remove it "
                       "with tail -c +4 S > SC",
                       "violations: 1"};
    QTest::newRow("UTF-16 with a byte-order mark")
        << "utf-16 bom" << false
        << QStringList{"S: UTF-16 text with a byte-order mark, not Windows-1251: convert it with iconv -f "
                       "UTF-16 -t CP1251 S > SC",
                       "violations: 1"};
    QTest::newRow("UTF-16LE")
        << "utf-16le" << false
        << QStringList{
               "S: UTF-16LE text, not Windows-1251: convert it with iconv -f UTF-16LE -t CP1251 S > SC",
               "violations: 1"};
    QTest::newRow("UTF-16BE")
        << "utf-16be" << false
        << QStringList{
               "S: UTF-16BE text, not Windows-1251: convert it with iconv -f UTF-16BE -t CP1251 S > SC",
               "violations: 1"};
    QTest::newRow("binary") << "binary" << false
                            << QStringList{"S: NUL bytes on 3 of its 3 lines: not a text file",
                                           "violations: 1"};
    // Two of three lines are enough to call the whole file not text. In the small gazetteer two
    // bad lines of five are still reported as lines.
    QTest::newRow("control bytes on most lines")
        << "control" << false
        << QStringList{"S: control bytes on 2 of its 3 lines: not a text file", "violations: 1"};
}

// Builds the file in the encoding of the row, compares the whole report and then carries out the
// suggested command, to show that it gives back the original bytes.
void tst_CitymapCheck::notText()
{
    QFETCH(QString, encoding);
    QFETCH(bool, linksToo);
    QFETCH(QStringList, expected);

    const QByteArray cp1251 = readFile(CITYMAP_TEST_DATA "/gazetteer-small-streets.txt");
    const QByteArray links1251 = readFile(CITYMAP_TEST_DATA "/gazetteer-small-links.txt");
    QVERIFY(!cp1251.isEmpty() && !links1251.isEmpty());
    const QString text = Cp1251::decode(cp1251);
    const QByteArray bom8 = "\xEF\xBB\xBF";
    QByteArray bytes;
    if (encoding == "utf-8")
        bytes = text.toUtf8();
    else if (encoding == "utf-8 bom")
        bytes = bom8 + text.toUtf8();
    else if (encoding == "cp1251 bom")
        bytes = bom8 + cp1251;
    else if (encoding == "utf-16 bom")
        bytes = "\xFF\xFE" + utf16(text, true);
    else if (encoding == "utf-16le")
        bytes = utf16(text, true);
    else if (encoding == "utf-16be")
        bytes = utf16(text, false);
    else if (encoding == "control")
        bytes = "1;\x7f\x01\n2;ok\n3;\x1b[31m\n";
    else
        bytes = QByteArray("\0\0\x01\n\0\xff\0\0\n\0", 10);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString streets = dir.filePath("streets.txt");
    const QString links = dir.filePath("links.txt");
    QVERIFY(writeFile(streets, bytes));
    QVERIFY(writeFile(links, linksToo ? Cp1251::decode(links1251).toUtf8() : links1251));

    // The folder given for the pictures holds no sheets, yet the expected report has no finding
    // about them: a file in the wrong encoding ends the check before that.
    const Run run = runCheck({"--streets", streets, "--links", links, "--pictures", dir.path()});
    QCOMPARE(run.exitCode, 1);
    // In one pass, so that a temporary folder's name holding "LC" or " S " is never taken for one.
    const QHash<QString, QString> files{{"S", streets},
                                        {"SC", dir.filePath("streets-cp1251.txt")},
                                        {"L", links},
                                        {"LC", dir.filePath("links-cp1251.txt")}};
    // The word boundaries keep the letters in "SC" or "UTF" from being taken for a placeholder, so
    // only S, SC, L and LC standing alone match.
    const QRegularExpression placeholder("\\b(SC|LC|S|L)\\b");
    for (QString &line : expected) {
        QString filled;
        qsizetype done = 0;
        for (auto it = placeholder.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // Copies the text since the last placeholder unchanged, then adds the path. done moves
            // behind the match in line, not in filled, so inserted paths are never scanned.
            filled += line.sliced(done, match.capturedStart() - done) + files.value(match.captured());
            done = match.capturedEnd();
        }
        line = filled + line.sliced(done);
    }
    QCOMPARE(run.out, expected);

    // The command given converts the file into the one the program reads.
    if (encoding == "binary" || encoding == "control" || QStandardPaths::findExecutable("iconv").isEmpty())
        return;
    // Takes everything after the first " it with ", which covers both "convert it with" and
    // "remove it with".
    const QString command = run.out.front().section(QStringLiteral(" it with "), 1);
    QProcess shell;
    // The commands use pipes and redirection, so a shell has to run them.
    shell.start("/bin/sh", {"-c", command});
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.exitCode(), 0);
    // Compared byte for byte with the file that the encoded text was made from, under the name the
    // report promised.
    QCOMPARE(readFile(dir.filePath("streets-cp1251.txt")), cp1251);
}

void tst_CitymapCheck::cascade()
{
    // The first street line is missing from 200,000: every later key is one above its line. Keys beyond
    // 32767 do not convert; the sample city's links name street 1, now missing, and leave the streets
    // beyond 2226 without links.
    QString text;
    // 200,000 lines, with key n + 1 on line n. arg() fills both places marked %1, so each street
    // gets a name of its own.
    for (int key = 2; key <= 200001; ++key)
        text += QStringLiteral("%1;ул. %1\n").arg(key);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString streets = dir.filePath("streets.txt");
    QVERIFY(writeFile(streets, *Cp1251::encode(text)));

    const Run run = runCheck({"--streets", streets, "--links", SampleLines::linksFile()});
    QCOMPARE(run.exitCode, 1);
    // Hundreds of thousands of bad keys and unlinked streets have to be gathered into runs. One
    // finding per line would bury the cause.
    QVERIFY2(run.out.size() < 200, qPrintable(QString::number(run.out.size())));
    for (const char *finding :
         {":1: lines 1–32,766: keys one above their line numbers, a street line is missing before line 1",
          ":32767: lines 32,767–200,000: UniKey outside -32768..32767 on every line; on line 32767 the "
          "viewer "
          "says \"32768 - неверное значение для поля 'UniKey'. Разрешенный диапазон - от -32768 до 32767\"",
          ":2226: lines 2,226–32,766: streets without links, from street 2227 on"})
        QVERIFY2(run.out.contains(streets + QString::fromUtf8(finding)), qPrintable(run.out.join('\n')));
}

void tst_CitymapCheck::manyFindings_data()
{
    QTest::addColumn<bool>("all");
    QTest::newRow("the first hundred") << false;
    QTest::newRow("--all") << true;
}

void tst_CitymapCheck::manyFindings()
{
    QFETCH(bool, all);
    // A million streets all keyed 1: each line from the second on is a finding of its own.
    constexpr int LineCount = 1000000;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString streets = dir.filePath("streets.txt");
    // The byte 0xC6 is "Ж" in Windows-1251, so each line is four bytes and the file about 4 MB.
    QVERIFY(writeFile(streets, QByteArray("1;\xc6\n").repeated(LineCount)));

    // The report goes to a file and not through QProcess, since with --all it has more than a
    // million lines and the memory of the tool itself is measured here.
    const Peak peak = runCheckForPeak(QStringList{"--streets", streets, "--links", SampleLines::linksFile()} +
                                          (all ? QStringList{"--all"} : QStringList{}),
                                      dir.filePath("report.txt"));
    QCOMPARE(peak.exitCode, 1);

    QFile report(dir.filePath("report.txt"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString key = streets + ":%1: street key 1, expected %1: the n-th street must have key n";
    // 999,999 keys, and one run of links naming streets that do not exist.
    const int findings = LineCount - 1 + 1;
    int count = 0;
    QString last;
    // Reads one line at a time and keeps only the last. chopped(1) takes off the line feed.
    while (!report.atEnd()) {
        last = QString::fromUtf8(report.readLine()).chopped(1);
        ++count;
        if (count == 7)
            QCOMPARE(last, QString("violations: %1").arg(findings));
        else if (count == 8)
            QCOMPARE(last, key.arg(2));
        else if (count == 107)
            QCOMPARE(last, key.arg(101));
    }
    if (all) {
        QCOMPARE(count, 7 + findings);
        QCOMPARE(last, SampleLines::linksFile() +
                           ":2: lines 2–3,186: links to streets that do not exist, the first to street 2");
    } else {
        QCOMPARE(count, 7 + 100 + 1);
        QCOMPARE(last, QString("… and %1 more; --all prints every one").arg(findings - 100));
        // What the check holds is bounded by what it prints, not by the file (with --all it holds about
        // 300 MB here).
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer's shadow memory and quarantine of freed blocks outweigh the bound");
#else
        // The limit is 102,400 kB, that is 100 MiB. The test for more than 0 catches a figure that
        // was never filled in.
        QVERIFY2(peak.maxRssKb > 0 && peak.maxRssKb < 100 * 1024, qPrintable(QString::number(peak.maxRssKb)));
#endif
    }
}

// damage is empty for a complete set, "remove" to leave sheet 14 out, or else the name of a test
// data file that takes its place.
void tst_CitymapCheck::pictures_data()
{
    QTest::addColumn<QString>("damage"); // what happens to sheet 14 in a copy of the sample sheets
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("problem"); // a pattern one output line must match

    // The viewer's messages are quoted as its own.
    QTest::newRow("sound") << "" << 0 << "sheets: 30 ok"
                           << "^violations: 0$";
    QTest::newRow("missing")
        << "remove" << 1 << "sheets: 29 ok, 1 with problems"
        << "/14\\.jpg: sheet 14 missing \\(\\d+ links name it\\); the viewer says \"Не могу "
           "открыть файл .*/14\\.jpg\"$";
    QTest::newRow("not a JPEG")
        << "not-a-jpeg.jpg" << 1 << "sheets: 29 ok, 1 with problems"
        << "/14\\.jpg: sheet 14 does not decode \\(\\d+ links name it\\); the viewer says "
           "\"JPEG error #\\d+\"$";
    // The sheet itself decodes here, so the finding is placed on the line of the links file whose
    // cell does not fit and not on the picture.
    QTest::newRow("too small for its cells") << "quadrants-61x45.jpg" << 1 << "sheets: 29 ok, 1 with problems"
                                             << "links\\.txt:\\d+: cell .* lies outside sheet .*/14\\.jpg";
}

void tst_CitymapCheck::pictures()
{
    QFETCH(QString, damage);
    QFETCH(int, exitCode);
    QFETCH(QString, summary);
    QFETCH(QString, problem);
    SKIP_UNLESS_BUILT_ON_SAMPLE();
    const QString samples = QCoreApplication::applicationDirPath() + "/../bin/Pictures";
    if (!QFile::exists(samples + "/14.jpg"))
        QSKIP("the sample sheets are not built");

    QTemporaryDir dir;
    for (const QString &name : QDir(samples).entryList({"*.jpg"}, QDir::Files)) {
        // With damage the real sheet 14 is left out of the folder, which also keeps the name free:
        // QFile::copy does not overwrite an existing file.
        if (name == "14.jpg" && !damage.isEmpty())
            continue;
        // Symbolic links spare copying the sheets. Their targets must be absolute, since a
        // relative one would be looked up from the temporary folder.
        QVERIFY(QFile::link(QDir(samples).absoluteFilePath(name), dir.filePath(name)));
    }
    if (!damage.isEmpty() && damage != "remove")
        QVERIFY(QFile::copy(QStringLiteral(CITYMAP_TEST_DATA "/") + damage, dir.filePath("14.jpg")));

    // Only the pictures are given, so the sheets are checked against the built-in gazetteer, which
    // is why this test needs the sample build.
    const Run run = runCheck({"--pictures", dir.path()});
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.out.contains(summary), qPrintable(run.out.join('\n')));
    const QRegularExpression pattern(problem);
    QVERIFY2(std::any_of(run.out.cbegin(), run.out.cend(),
                         [&](const QString &line) { return pattern.match(line).hasMatch(); }),
             qPrintable(run.out.join('\n')));
}

void tst_CitymapCheck::mapOfOnesOwn()
{
    // Three streets on sheets 2, 31 and 101, one in column 5: sheets 2200 x 1200 pixels hold five
    // columns of 410 from x 75 and three rows of 370 from y 50. Sheet 2 has a restart marker at every row
    // of blocks, 31 none, 101 is progressive.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("streets.txt"),
                      *Cp1251::encode(QStringLiteral("1;Лесная ул.\r\n2;Речная ул.\r\n3;Полевая ул.\r\n"))));
    // The sheets have numbers of one, two and three digits. The file names below have at least
    // two: 02.jpg, 31.jpg and 101.jpg.
    QVERIFY(writeFile(dir.filePath("links.txt"),
                      *Cp1251::encode(QStringLiteral("1;2;А;1\r\n2;31;Б;5\r\n3;101;В;3\r\n"))));
    const QString pictures = dir.filePath("Pictures");
    QVERIFY(QDir().mkpath(pictures));
    // Column 5 ends at 75 + 5 × 410 = 2125 and the third row at 50 + 3 × 370 = 1160, so both
    // linked cells fit into 2200 x 1200.
    QImage sheet(2200, 1200, QImage::Format_RGB32);
    sheet.fill(QColor(0xf4, 0xef, 0xe4));
    for (const auto &[name, markers, progressive] :
         {std::tuple{"02.jpg", true, false}, std::tuple{"31.jpg", false, false},
          std::tuple{"101.jpg", false, true}}) {
        JpegWriter writer;
        writer.restartInRows = markers ? 1 : 0;
        writer.progressive = progressive;
        QVERIFY(writeFile(pictures + u'/' + QLatin1String(name), writer.write(sheet)));
    }

    const QStringList arguments{"--streets",  dir.filePath("streets.txt"),
                                "--links",    dir.filePath("links.txt"),
                                "--pictures", pictures};
    // Not const, because the test runs the tool again at its end. hintFor captures by reference
    // and so looks at whichever report is in run at the time.
    Run run = runCheck(arguments);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("sheets linked: 3, numbered 2 to 101"), qPrintable(run.out.join('\n')));
    QVERIFY(run.out.contains("columns: 1 to 5"));
    QVERIFY(run.out.contains("sheets: 3 ok"));
    QCOMPARE(run.out.last(), QString("violations: 0"));
    // The sheets the viewer has to decode in one pass are named with the command that adds markers.
    const auto hintFor = [&](const QString &name) {
        // name is copied before replace(), which changes its string in place. For 31.jpg the new
        // file is 31-restart.jpg.
        const QString start = QString("%1/%2 has no restart markers the viewer can use: jpegtran -restart 1 "
                                      "-copy all %1/%2 > %1/%3 adds them; decoded here in ")
                                  .arg(pictures, name, QString(name).replace(".jpg", "-restart.jpg"));
        const auto found = std::find_if(run.out.cbegin(), run.out.cend(),
                                        [&](const QString &line) { return line.startsWith(start); });
        // An empty string stands for no hint, which the checks below use for both outcomes.
        return found == run.out.cend() ? QString() : *found;
    };
    QVERIFY(hintFor("02.jpg").isEmpty());
    QVERIFY2(!hintFor("101.jpg").isEmpty(), qPrintable(run.out.join('\n')));
    const QString hint = hintFor("31.jpg");
    // The gain is measured on the spot, so the pattern fixes only the form of the figures. It is
    // anchored at the end, since the beginning was matched by hintFor.
    QVERIFY2(QRegularExpression(" ms, with them in [0-9.]+ ms \\([0-9.]+ times as fast\\)$")
                 .match(hint)
                 .hasMatch(),
             qPrintable(hint));

    // The sheet measured with markers is the same picture, and so is the one the command makes.
    const QByteArray original = readFile(pictures + "/31.jpg");
    const QImage picture = QImage::fromData(original);
    QVERIFY(!picture.isNull());
    // Restart markers change only how the coded data is divided up, not the coefficients, so the
    // decoded pixels must be identical.
    QCOMPARE(QImage::fromData(JpegWriter::withRestartMarkers(original)), picture);
    if (QStandardPaths::findExecutable("jpegtran").isEmpty())
        return;
    // Cuts the command out of the hint: all after the first ": ", then up to " adds them". What is
    // left runs from "jpegtran" to the path of 31-restart.jpg.
    const QString command = hint.section(QStringLiteral(": "), 1).section(QStringLiteral(" adds them"), 0, 0);
    QCOMPARE(QProcess::execute("/bin/sh", {"-c", command}), 0);
    QCOMPARE(QImage::fromData(readFile(pictures + "/31-restart.jpg")), picture);
    // The old sheet has to go first, because QFile::rename fails when the new name is already
    // taken.
    QVERIFY(QFile::remove(pictures + "/31.jpg"));
    QVERIFY(QFile::rename(pictures + "/31-restart.jpg", pictures + "/31.jpg"));
    run = runCheck(arguments);
    QCOMPARE(run.exitCode, 0);
    // The tool must accept the result of its own advice: with the converted file in place the hint
    // for sheet 31 disappears.
    QVERIFY(hintFor("31.jpg").isEmpty());
}

// A progressive sheet with half a million comment segments (2 MB of them) is checked as the viewer
// opens it, and its restart markers are measured without copying the comments.
void tst_CitymapCheck::manyMarkerSegments()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("streets.txt"), *Cp1251::encode(QStringLiteral("1;Лесная ул.\r\n"))));
    QVERIFY(writeFile(dir.filePath("links.txt"), *Cp1251::encode(QStringLiteral("1;1;А;1\r\n"))));
    const QString pictures = dir.filePath("Pictures");
    QVERIFY(QDir().mkpath(pictures));
    QImage sheet(2200, 1200, QImage::Format_RGB32);
    sheet.fill(QColor(0xf4, 0xef, 0xe4));
    JpegWriter writer;
    writer.progressive = true;
    QByteArray jpeg = writer.write(sheet);
    // Checked before the insertion, which counts on the first two bytes of a JPEG being there.
    QVERIFY(!jpeg.isEmpty());
    // Offset 2 lies right behind the start-of-image marker, where comment segments are allowed.
    // Each is FF FE with the length 2, which counts only the length field itself, so it has no
    // content: 4 × 500,000 bytes in all. The explicit size 4 is needed because the literal
    // contains a NUL byte.
    jpeg.insert(2, QByteArray("\xFF\xFE\x00\x02", 4).repeated(500000));
    QVERIFY(writeFile(pictures + "/01.jpg", jpeg));

    const Run run = runCheck({"--streets", dir.filePath("streets.txt"), "--links", dir.filePath("links.txt"),
                              "--pictures", pictures});
    // The hint about restart markers is advice and not a violation, so the status stays 0 although
    // it is printed.
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("sheets: 1 ok"), qPrintable(run.out.join('\n')));
    const QString hint = QString("%1/01.jpg has no restart markers the viewer can use: ").arg(pictures);
    QVERIFY2(std::any_of(run.out.cbegin(), run.out.cend(),
                         [&](const QString &line) { return line.startsWith(hint); }),
             qPrintable(run.out.join('\n')));
    QCOMPARE(run.out.last(), QString("violations: 0"));
}

// A line file is opened once, checked as opened and read from there: nothing put in its place
// afterwards (a FIFO, another file) is read instead.
void tst_CitymapCheck::opensEachLineFileOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("streets.txt"), *Cp1251::encode(QStringLiteral("1;Лесная ул.\r\n"))));
    QVERIFY(writeFile(dir.filePath("links.txt"), *Cp1251::encode(QStringLiteral("1;1;А;1\r\n"))));
    // The watch is set up after both files are written, so the test's own opens are not recorded.
    // IN_NONBLOCK makes a read return at once when no event is left, and IN_CLOEXEC keeps the
    // descriptor out of the tool.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // Closes the descriptor on each way out, a failing QVERIFY included, which returns from the
    // test at once.
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    // Watching the folder, not the files, gives events that carry the name of the entry opened.
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_OPEN) >= 0);

    const Run run =
        runCheck({"--streets", dir.filePath("streets.txt"), "--links", dir.filePath("links.txt")});
    QCOMPARE(run.exitCode, 0);
    // Read only after the tool has ended, when the events for its opens are already queued.
    QStringList opened = openedNames(watch);
    // The order in which the tool opens the two files is not part of the rule. A file opened twice
    // would appear twice and make the lists differ.
    opened.sort();
    QCOMPARE(opened, QStringList({"links.txt", "streets.txt"}));
}

// Creates a QCoreApplication, which applicationDirPath() needs, but no GUI application, so the
// tests run without a display.
QTEST_GUILESS_MAIN(tst_CitymapCheck)
#include "tst_citymapcheck.moc"
