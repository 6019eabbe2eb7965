#include "cp1251.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    QStringList out;
    QString err;
};

QString checkProgram()
{
    return QCoreApplication::applicationDirPath() + "/../bin/citymap-check";
}

Run runCheck(const QStringList &arguments)
{
    QProcess process;
    process.start(checkProgram(), arguments);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Applies edits "S3=text" (street line 3 becomes text), "L4-" (link line 4 goes) to the lines.
void applyEdits(const QStringList &edits, QList<QByteArray> &streets, QList<QByteArray> &links)
{
    static const QRegularExpression pattern("^([SL])(\\d+)(=(.*)|-)$");
    for (const QString &edit : edits) {
        const auto match = pattern.match(edit);
        QVERIFY2(match.hasMatch(), qPrintable(edit));
        QList<QByteArray> &lines = match.captured(1) == "S" ? streets : links;
        const int index = match.captured(2).toInt() - 1;
        QVERIFY(index >= 0 && index < lines.size());
        if (match.captured(3) == "-") {
            lines.removeAt(index);
        } else {
            const auto bytes = Cp1251::encode(match.captured(4));
            QVERIFY(bytes);
            lines[index] = *bytes;
        }
    }
}

QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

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
    void pictures_data();
    void pictures();

private:
    // Writes the edited lines to streets.txt and links.txt in `dir`.
    void writeEdited(const QTemporaryDir &dir, const QByteArray &streets, const QByteArray &links,
                     const QStringList &edits);
};

void tst_CitymapCheck::initTestCase()
{
    QVERIFY2(QFile::exists(checkProgram()), qPrintable(checkProgram() + " is not built"));
}

void tst_CitymapCheck::writeEdited(const QTemporaryDir &dir, const QByteArray &streets,
                                   const QByteArray &links, const QStringList &edits)
{
    QList<QByteArray> streetLines = linesOf(streets);
    QList<QByteArray> linkLines = linesOf(links);
    applyEdits(edits, streetLines, linkLines);
    const auto text = [](const QList<QByteArray> &lines) {
        return lines.isEmpty() ? QByteArray() : lines.join('\n') + '\n';
    };
    QVERIFY(writeFile(dir.filePath("streets.txt"), text(streetLines)));
    QVERIFY(writeFile(dir.filePath("links.txt"), text(linkLines)));
}

void tst_CitymapCheck::builtin()
{
    const Run run = runCheck({});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.size() >= 4);
    QCOMPARE(run.out.mid(0, 3), (QStringList{"streets: 2226", "links: 3186", "repeated names: 18"}));
    QVERIFY2(
        QRegularExpression(R"(^most links on one street: 22 \(key \d+ ".+"\)$)").match(run.out[3]).hasMatch(),
        qPrintable(run.out[3]));
    QVERIFY(run.out.contains("violations: 0"));
}

void tst_CitymapCheck::violations_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("expected"); // S: the streets file, L: the links file

    const QString range = "%1 - неверное значение для поля '%2'. Разрешенный диапазон - от -32768 до 32767";
    QTest::newRow("sound") << QStringList{} << QStringList{};
    QTest::newRow("street key not a number")
        << QStringList{"S3=3a;Садовая ул."}
        << QStringList{"S:3: '3a' - неверное целое значение для поля 'UniKey'",
                       "L:4: link to street 3, which does not exist"};
    QTest::newRow("street key out of range")
        << QStringList{"S2=40000;1 Мая ул."}
        << QStringList{"S:2: " + range.arg("40000", "UniKey"), "L:2: link to street 2, which does not exist",
                       "L:3: link to street 2, which does not exist"};
    QTest::newRow("every bad line reported")
        << QStringList{"L2=2;x;В;4", "L3=2;30;А;$"}
        << QStringList{"S:2: street 2 \"1 Мая ул.\" has no links",
                       "L:2: 'x' - неверное целое значение для поля 'PictNum'",
                       "L:3: '$' - неверное целое значение для поля 'Kvadrat'"};
    QTest::newRow("sheet out of range")
        << QStringList{"L2=2;99999;В;4"} << QStringList{"L:2: " + range.arg("99999", "PictNum")};
    QTest::newRow("sheet not on the map")
        << QStringList{"L2=2;31;В;4"} << QStringList{"L:2: PictNum 31 outside 1..30"};
    QTest::newRow("sheet zero") << QStringList{"L2=2;0;В;4"} << QStringList{"L:2: PictNum 0 outside 1..30"};
    QTest::newRow("column outside") << QStringList{"L2=2;14;В;5"}
                                    << QStringList{"L:2: Kvadrat 5 outside 1..4"};
    QTest::newRow("column missing") << QStringList{"L2=2;14;В"} << QStringList{"L:2: Kvadrat missing"};
    QTest::newRow("empty field shifts words")
        << QStringList{"L2=2;;В;4"} << QStringList{"L:2: 'В' - неверное целое значение для поля 'PictNum'"};
    QTest::newRow("letter not a row letter")
        << QStringList{"L2=2;14;Г;4"} << QStringList{"L:2: Letter \"Г\" is not one of А, Б, В"};
    QTest::newRow("latin look-alike letter")
        << QStringList{"L2=2;14;B;4"} << QStringList{"L:2: Letter \"B\" is not one of А, Б, В"};
    QTest::newRow("letter too long") << QStringList{"L2=2;14;ВВ;4"}
                                     << QStringList{"L:2: Letter \"ВВ\" is not one of А, Б, В"};
    QTest::newRow("street keys swapped")
        << QStringList{"S1=2;1 Мая ул.", "S2=1;1 Мая пл."}
        << QStringList{"S:1: street key 2, expected 1: the n-th street must have key n",
                       "S:2: street key 1, expected 2: the n-th street must have key n"};
    QTest::newRow("street key gap") << QStringList{"S5=6;8 Марта ул."}
                                    << QStringList{
                                           "S:5: street key 6, expected 5: the n-th street must have key n",
                                           "S:5: street 6 \"8 Марта ул.\" has no links",
                                           "L:6: link to street 5, which does not exist",
                                           "L:7: link to street 5, which does not exist",
                                           "L:8: link to street 5, which does not exist"};
    QTest::newRow("link to a missing street")
        << QStringList{"L8=6;3;Б;1"} << QStringList{"L:8: link to street 6, which does not exist"};
    QTest::newRow("links not ascending")
        << QStringList{"L4=1;30;А;2"}
        << QStringList{
               "S:3: street 3 \"Садовая ул.\" has no links",
               "L:4: link of street 1 after street 2: links must be grouped by street in ascending order"};
    QTest::newRow("street without links")
        << QStringList{"L4-"} << QStringList{"S:3: street 3 \"Садовая ул.\" has no links"};
    QTest::newRow("empty street name") << QStringList{"S3=3;"} << QStringList{"S:3: empty street name"};
    QTest::newRow("blank street line")
        << QStringList{"S3="}
        << QStringList{"S:3: street key missing, expected 3", "S:3: empty street name",
                       "L:4: link to street 3, which does not exist"};
    QTest::newRow("name of 29 characters") << QStringList{"S3=3;" + QString(29, u'Ж')} << QStringList{};
    QTest::newRow("name of 30 characters") << QStringList{"S3=3;" + QString(30, u'Ж')}
                                           << QStringList{"S:3: street name \"" + QString(30, u'Ж') +
                                                          "\" has 30 characters, at most 29 allowed"};
    QTest::newRow("name cut by the table") << QStringList{"S3=3;" + QString(33, u'Ж')}
                                           << QStringList{"S:3: street name \"" + QString(33, u'Ж') +
                                                          "\" has 33 characters, at most 29 allowed"};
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
    QTest::newRow("empty streets file") << QStringList{"S1-", "S1-", "S1-", "S1-", "S1-"}
                                        << QStringList{"S: no streets",
                                                       "L:1: link to street 1, which does not exist",
                                                       "L:2: link to street 2, which does not exist",
                                                       "L:3: link to street 2, which does not exist",
                                                       "L:4: link to street 3, which does not exist",
                                                       "L:5: link to street 4, which does not exist",
                                                       "L:6: link to street 5, which does not exist",
                                                       "L:7: link to street 5, which does not exist",
                                                       "L:8: link to street 5, which does not exist"};
}

void tst_CitymapCheck::violations()
{
    QFETCH(QStringList, edits);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeEdited(dir, readFile(CITYMAP_TEST_DATA "/gazetteer-small-streets.txt"),
                readFile(CITYMAP_TEST_DATA "/gazetteer-small-links.txt"), edits);
    if (QTest::currentTestFailed())
        return;
    const QString streets = dir.filePath("streets.txt");
    const QString links = dir.filePath("links.txt");

    const Run run = runCheck({"--streets", streets, "--links", links});
    QCOMPARE(run.exitCode, expected.isEmpty() ? 0 : 1);
    const int start = int(run.out.indexOf(QRegularExpression("violations: \\d+")));
    QVERIFY(start >= 4);
    QCOMPARE(run.out[start], QString("violations: %1").arg(expected.size()));
    for (QString &line : expected) {
        if (line.startsWith("S:"))
            line = streets + line.mid(1);
        else if (line.startsWith("L:"))
            line = links + line.mid(1);
    }
    QCOMPARE(run.out.mid(start + 1), expected);
}

void tst_CitymapCheck::crlfFile()
{
    const Run run = runCheck({"--streets", CITYMAP_TEST_DATA "/gazetteer-crlf-streets.txt", "--links",
                              CITYMAP_TEST_DATA "/gazetteer-small-links.txt"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, (QStringList{"streets: 5", "links: 8", "repeated names: 1",
                                   "most links on one street: 3 (key 5 \"8 Марта ул.\")", "violations: 0"}));
}

void tst_CitymapCheck::builtinCopy_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("violation"); // S: the streets file, L: the links file

    QTest::newRow("unchanged copy") << QStringList{} << QString();
    QTest::newRow("word that is not a number")
        << QStringList{"L1=1;10;А;3x"} << "L:1: '3x' - неверное целое значение для поля 'Kvadrat'";
    QTest::newRow("number out of range")
        << QStringList{"S100=40000;Садовая ул."}
        << "S:100: 40000 - неверное значение для поля 'UniKey'. Разрешенный диапазон - от -32768 до 32767";
    QTest::newRow("keys out of order") << QStringList{"S7=8;x", "S8=7;y"}
                                       << "S:7: street key 8, expected 7: the n-th street must have key n";
    QTest::newRow("link to a missing street")
        << QStringList{"L3186=3000;1;А;1"} << "L:3186: link to street 3000, which does not exist";
    QTest::newRow("empty street name") << QStringList{"S2000=2000;"} << "S:2000: empty street name";
}

void tst_CitymapCheck::builtinCopy()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, violation);

    QFile streetResource(":/streets.txt");
    QFile linkResource(":/links.txt");
    QVERIFY(streetResource.open(QIODevice::ReadOnly));
    QVERIFY(linkResource.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeEdited(dir, streetResource.readAll(), linkResource.readAll(), edits);
    if (QTest::currentTestFailed())
        return;
    const QString streets = dir.filePath("streets.txt");
    const QString links = dir.filePath("links.txt");

    const Run run = runCheck({"--streets", streets, "--links", links});
    if (violation.isEmpty()) {
        QCOMPARE(run.exitCode, 0);
        const Run builtin = runCheck({});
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
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(error), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
}

void tst_CitymapCheck::pictures_data()
{
    QTest::addColumn<QString>("damage"); // what happens to sheet 14 in a copy of the sample sheets
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("problem"); // a pattern one output line must match

    QTest::newRow("sound") << "" << 0 << "sheets: 30 ok" << "^violations: 0$";
    QTest::newRow("missing") << "remove" << 1 << "sheets: 29 ok, 1 with problems"
                             << "/14\\.jpg: Не могу открыть файл .*/14\\.jpg$";
    QTest::newRow("not a JPEG") << "not-a-jpeg.jpg" << 1 << "sheets: 29 ok, 1 with problems"
                                << "/14\\.jpg: JPEG error #\\d+$";
    QTest::newRow("too small for its cells") << "quadrants-61x45.jpg" << 1 << "sheets: 29 ok, 1 with problems"
                                             << "links\\.txt:\\d+: cell .* lies outside sheet .*/14\\.jpg";
}

void tst_CitymapCheck::pictures()
{
    QFETCH(QString, damage);
    QFETCH(int, exitCode);
    QFETCH(QString, summary);
    QFETCH(QString, problem);
    const QString samples = QCoreApplication::applicationDirPath() + "/../bin/Pictures";
    if (!QFile::exists(samples + "/14.jpg"))
        QSKIP("the sample sheets are not built");

    QTemporaryDir dir;
    for (const QString &name : QDir(samples).entryList({"*.jpg"}, QDir::Files)) {
        if (name == "14.jpg" && !damage.isEmpty())
            continue;
        QVERIFY(QFile::link(QDir(samples).absoluteFilePath(name), dir.filePath(name)));
    }
    if (!damage.isEmpty() && damage != "remove")
        QVERIFY(QFile::copy(QStringLiteral(CITYMAP_TEST_DATA "/") + damage, dir.filePath("14.jpg")));

    const Run run = runCheck({"--pictures", dir.path()});
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.out.contains(summary), qPrintable(run.out.join('\n')));
    const QRegularExpression pattern(problem);
    QVERIFY2(std::any_of(run.out.cbegin(), run.out.cend(), [&](const QString &line) { return pattern.match(line).hasMatch(); }),
             qPrintable(run.out.join('\n')));
}

QTEST_GUILESS_MAIN(tst_CitymapCheck)
#include "tst_citymapcheck.moc"
