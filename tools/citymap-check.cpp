/*
 * Checks a gazetteer from the command line and prints what is wrong with it. The arguments are
 * settled first; then one GazetteerCheck takes the street and link lines, built in or from files,
 * and is run, handed on to the check of the pictures if that is asked for, and reported. With
 * --report the same object reports a second time, into pages written to a staging folder that is
 * committed last. The exit status comes from the count of violations, unless a CitymapError ends
 * the work early.
 */
#include "citymaperror.h"
#include "gazetteer.h"
#include "gazetteercheck.h"
#include "gazetteeroptions.h"
#include "ocrreadings.h"
#include "outputfolder.h"
#include "picturescheck.h"
#include "reportwriter.h"
#include "samplemap.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace {

// Kept apart from ExitUsage so that a script can tell a faulty gazetteer from a run that could not
// be completed.
constexpr int ExitViolations = 1;
constexpr int ExitUsage = 2;
// The report's folder; its marker's name and first line are what earlier reports were written with.
const OutputFolder::Kind ReportFolder{QLatin1StringView("--report"),
                                      QLatin1StringView("report"),
                                      QLatin1StringView(".citymap-report"),
                                      QLatin1StringView("citymap-check report"),
                                      {}};

// The text goes out as UTF-8 whatever the locale, with a newline added, so callers pass lines
// without one.
void print(FILE *stream, const QString &text)
{
    // The array must be a named variable: constData() points into it and has to stay valid through
    // the write.
    const QByteArray utf8 = text.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("citymap-check"));

    QCommandLineParser parser;
    // Each arg() call replaces the lowest-numbered placeholder left, so the calls follow the
    // numbers %1 to %6 and not the order of the text. One call fills both places where %1 stands.
    parser.setApplicationDescription(
        QStringLiteral(
            "Reads a gazetteer (the built-in one unless files are given) as citymap does, prints the map's "
            "figures and every violation with its file and line: what the viewer cannot show, or what "
            "breaks a rule it relies on. The figures are facts of the map, not limits (the sample city has "
            "%2 streets and %3 links on %4 sheets of %5 columns). A finding repeated on consecutive lines "
            "(a missing line shifting every later key) is one finding for the run of lines. At most %6 "
            "findings are printed unless --all is given. The viewer's own messages are quoted as such.\n"
            "A line file is read only when it is a regular file of at most %1 MiB. A file that is not "
            "Windows-1251 text (UTF-8, UTF-16, binary) is reported once, with the command that "
            "converts it, and the gazetteer is not checked further.\n"
            "Exit status:\n"
            "  0  the gazetteer is sound\n"
            "  1  there is a violation (a file that is not Windows-1251 text included)\n"
            "  2  the command line is wrong, or a file cannot be read (missing, not a regular "
            "file, over %1 MiB)")
            .arg(Gazetteer::MaxLineFileSize / (1024 * 1024))
            .arg(SampleMap::StreetCount)
            .arg(SampleMap::LinkCount)
            .arg(SampleMap::SheetCount)
            .arg(SampleMap::ColumnsPerSheet)
            .arg(GazetteerCheck::PrintedFindings));
    parser.addHelpOption();
    const GazetteerOptions gazetteer(parser);
    const QCommandLineOption picturesOption(
        QStringLiteral("pictures"),
        QStringLiteral("Also check the sheets in DIR: each sheet a link names exists, decodes and holds its "
                       "cells. A sheet without restart markers is named with the jpegtran command that adds "
                       "them and the speed-up they bring, measured on it."),
        QStringLiteral("DIR"));
    parser.addOption(picturesOption);
    const QCommandLineOption allOption(QStringLiteral("all"), QStringLiteral("Print every finding."));
    parser.addOption(allOption);
    const QCommandLineOption reportOption(
        QStringLiteral("report"),
        QStringLiteral(
            "Also write review pages into DIR: every street with each link's cell cut from its "
            "sheet at 1:1, every sheet with its linked cells outlined (the sheets of --pictures, "
            "else those beside this program). DIR is made when missing; a folder that holds "
            "anything but an earlier report is refused, an earlier report replaced whole; exit status 2 when "
            "DIR is refused or cannot be written."),
        QStringLiteral("DIR"));
    parser.addOption(reportOption);
    const QCommandLineOption ocrOption(
        QStringLiteral("ocr"),
        QStringLiteral(
            "With --report: mark each link read or not read by citymap-ocr, whose output folder "
            "OUTDIR holds proposals.tsv; the unread first. Exit status 2 when proposals.tsv is missing or "
            "malformed."),
        QStringLiteral("OUTDIR"));
    parser.addOption(ocrOption);
    // parse() only reports an error, where process() would end the program itself with status 1,
    // which here means a violation.
    if (!parser.parse(QCoreApplication::arguments())) {
        print(stderr, QStringLiteral("citymap-check: %1").arg(parser.errorText()));
        return ExitUsage;
    }
    // Tested before the other arguments, so --help wins over a stray argument or an --ocr without
    // --report.
    if (parser.isSet(QStringLiteral("help"))) {
        print(stdout, parser.helpText());
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("citymap-check: unexpected argument %1")
                          .arg(parser.positionalArguments().front()));
        return ExitUsage;
    }
    // The readings only mark links in the report's pages, so without --report nothing would use
    // them.
    if (parser.isSet(ocrOption) && !parser.isSet(reportOption)) {
        print(stderr, QStringLiteral("citymap-check: --ocr needs --report"));
        return ExitUsage;
    }

    // Tested before any gazetteer work, so a wrong folder ends the run before a finding is
    // printed. On Unix a folder's execute permission is what lets the files in it be opened, so
    // being readable is not enough.
    if (parser.isSet(picturesOption)) {
        const QString folder = parser.value(picturesOption);
        const QFileInfo info(folder);
        if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
            // The order of the tests matters: isDir() is false for a missing path too, so
            // existence is asked first. What passes both tests can only have failed on its
            // permissions.
            print(stderr, QStringLiteral("citymap-check: cannot read the pictures folder %1: %2")
                              .arg(folder, !info.exists()  ? QStringLiteral("no such folder")
                                           : !info.isDir() ? QStringLiteral("not a folder")
                                                           : QStringLiteral("permission denied")));
            return ExitUsage;
        }
    }

    try {
        // Both are declared outside the branch because they are filled before the check and used
        // after it. The optional stays empty without --report, and that is what the later test
        // asks.
        std::optional<OutputFolder> reportFolder;
        OcrReadings readings;
        if (parser.isSet(reportOption)) {
            // Set up ahead of the check, so an error thrown for the folder or the readings comes
            // before any finding is printed.
            reportFolder.emplace(parser.value(reportOption), ReportFolder);
            if (parser.isSet(ocrOption))
                readings = OcrReadings::load(parser.value(ocrOption));
        }
        const GazetteerCheck::Source builtinStreets{QStringLiteral(":/streets.txt"),
                                                    QStringLiteral(":/streets.txt")};
        const GazetteerCheck::Source builtinLinks{QStringLiteral(":/links.txt"),
                                                  QStringLiteral(":/links.txt")};
        // Streets and links are chosen independently, so a street file can be checked against the
        // built-in links. A limit of 0 means that every finding is printed.
        GazetteerCheck check(parser.isSet(gazetteer.streets())
                                 ? GazetteerCheck::Source::fromFile(parser.value(gazetteer.streets()))
                                 : builtinStreets,
                             parser.isSet(gazetteer.links())
                                 ? GazetteerCheck::Source::fromFile(parser.value(gazetteer.links()))
                                 : builtinLinks,
                             parser.isSet(allOption) ? 0 : GazetteerCheck::PrintedFindings);
        // Must come before loaded() is asked and before the report.
        check.run();
        // The pictures are checked between run() and report(), and only when the gazetteer was
        // loaded, as the sheets to look for are those its links name.
        if (parser.isSet(picturesOption) && check.loaded())
            checkPictures(check, parser.value(picturesOption));
        check.report([](const QString &line) { print(stdout, line); });
        if (reportFolder) {
            // Gives the raw lines for the pages. A given file is read again here, apart from the
            // reading done for the check; without the option the built-in lines are fetched
            // through the function passed in.
            const auto lines = [&](const QCommandLineOption &option, QStringList (*builtin)()) {
                if (!check.loaded())
                    return QStringList(); // not Windows-1251 text: the pages show only the findings
                return parser.isSet(option) ? Gazetteer::fileLines(parser.value(option)) : builtin();
            };
            ReportWriter writer(lines(gazetteer.streets(), Gazetteer::builtinStreetLines),
                                lines(gazetteer.links(), Gazetteer::builtinLinkLines),
                                parser.isSet(picturesOption)
                                    ? parser.value(picturesOption)
                                    : QCoreApplication::applicationDirPath() + QStringLiteral("/Pictures"));
            QStringList checkReport;
            // The second report collects its lines in a list for the pages instead of printing
            // them.
            check.report([&checkReport](const QString &line) { checkReport.append(line); });
            writer.setCheckReport(checkReport, check.loaded());
            if (parser.isSet(ocrOption))
                writer.setReadings(readings);
            // The pages go to the staging path, and an exception while writing them skips
            // commit().
            writer.write(reportFolder->stagingPath());
            reportFolder->commit();
            print(stdout, QStringLiteral("report: %1/index.html").arg(reportFolder->path()));
        }
        // A report that was written does not hide violations: the status is still 1 if there are
        // any.
        return check.violationCount() == 0 ? 0 : ExitViolations;
    } catch (const CitymapError &e) {
        // The findings may be on stdout already when a later step throws, for instance while the
        // pages are written. The status is then 2, even if violations were found.
        print(stderr, QStringLiteral("citymap-check: %1").arg(e.message()));
        return ExitUsage;
    }
}
