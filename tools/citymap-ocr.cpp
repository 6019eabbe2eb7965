// Reads the street names printed on the map sheets and proposes the links they make; with the typed links,
// says which of them no sheet confirms.

#include "citymaperror.h"
#include "gazetteer.h"
#include "loaderror.h"
#include "mapgeometry.h"
#include "memorytable.h"
#include "ocroutput.h"
#include "ocrrun.h"
#include "outputfolder.h"
#include "streetmatcher.h"
#include "textreader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int ExitUsage = 2;

// These names serve both the writing below and the list in OcrFolder. They must stay defined above
// it, since objects in one source file are initialised from top to bottom.
const QString ProposedLinks = QStringLiteral("proposed-links.txt");
const QString Proposals = QStringLiteral("proposals.tsv");
const QString UnconfirmedLinks = QStringLiteral("unconfirmed-links.txt");
// The output's folder. Output written before it had a marker held these files alone.
const OutputFolder::Kind OcrFolder{QLatin1StringView("--out"),
                                   QLatin1StringView("output"),
                                   QLatin1StringView(".citymap-ocr"),
                                   QLatin1StringView("citymap-ocr output"),
                                   {ProposedLinks, Proposals, UnconfirmedLinks}};

// Shared by the summary on stdout and the errors on stderr; the newline is added here.
void print(FILE *stream, const QString &text)
{
    const QByteArray utf8 = text.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
}

/// The rows of a line file loaded into `table`; a line that does not load is named with its file and line.
void load(MemoryTable &table, const QString &path, int wordCount)
{
    // A LoadError carries the line number but not the file, which only this function knows. It is
    // turned into a CitymapError, the type main catches.
    try {
        Gazetteer::loadLines(table, Gazetteer::fileLines(path), wordCount);
    } catch (const LoadError &e) {
        throw CitymapError(QStringLiteral("%1, line %2: %3").arg(path).arg(e.line()).arg(e.message()));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Runs before everything else, QCoreApplication included, and gets the raw argv. The parallel
    // work wanted here is one engine for each sheet being read, set by --threads.
    TextReader::limitOpenMp(argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("citymap-ocr"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reads the street names printed on the map sheets (NN.jpg in DIR) with tesseract and its Russian "
        "data, matches them against the streets and writes into OUTDIR:\n"
        "  proposed-links.txt     the links read for sure, as link lines (Windows-1251, CRLF)\n"
        "  proposals.tsv          every reading: its cell, box, angle, confidence, the streets it fits\n"
        "  unconfirmed-links.txt  with --links: the typed links no reading in their cell fits, worst first\n"
        "OUTDIR is made when missing; one holding files of anything else is refused.\n"
        "Exit status: 0 done; 2 the command line is wrong or an input cannot be read."));
    parser.addHelpOption();
    const QCommandLineOption streetsOption(QStringLiteral("streets"),
                                           QStringLiteral("The street lines (Windows-1251)."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption picturesOption(QStringLiteral("pictures"), QStringLiteral("The sheets' folder."),
                                            QStringLiteral("DIR"));
    const QCommandLineOption linksOption(
        QStringLiteral("links"),
        QStringLiteral("Typed link lines (Windows-1251) to check against the "
                       "sheets."),
        QStringLiteral("FILE"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("The output folder."),
                                       QStringLiteral("OUTDIR"));
    const QCommandLineOption threadsOption(QStringLiteral("threads"),
                                           QStringLiteral("Sheets read at a time, one engine each (default: "
                                                          "every core)."),
                                           QStringLiteral("N"));
    parser.addOptions({streetsOption, picturesOption, linksOption, outOption, threadsOption});
    // Errors are handled here and not by process(), whose exit status for them would be 1 and not
    // the documented 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        print(stderr, QStringLiteral("citymap-ocr: %1").arg(parser.errorText()));
        return ExitUsage;
    }
    // Comes before the test for missing options, so that --help works alone.
    if (parser.isSet(QStringLiteral("help"))) {
        print(stdout, parser.helpText());
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(
            stderr,
            QStringLiteral("citymap-ocr: unexpected argument %1").arg(parser.positionalArguments().front()));
        return ExitUsage;
    }
    // QCommandLineParser has no notion of a required option, so the three are tested by hand. Only
    // the first one missing is named, in the order streets, pictures, out.
    for (const QCommandLineOption *needed : {&streetsOption, &picturesOption, &outOption}) {
        if (!parser.isSet(*needed)) {
            print(stderr,
                  QStringLiteral("citymap-ocr: --%1 is missing (see --help)").arg(needed->names().front()));
            return ExitUsage;
        }
    }
    // The default is used as it is; the range from 1 to 1024 applies only to a typed value.
    int threads = QThread::idealThreadCount();
    if (parser.isSet(threadsOption)) {
        bool ok = false;
        // A failed conversion overwrites the default with 0, so the program has to stop here and
        // cannot fall back on it.
        threads = parser.value(threadsOption).toInt(&ok);
        if (!ok || threads < 1 || threads > 1024) {
            print(stderr, QStringLiteral("citymap-ocr: --threads takes a number from 1 to 1024"));
            return ExitUsage;
        }
    }

    try {
        QElapsedTimer timer;
        // Started before the inputs are loaded, so the time in the summary covers loading, reading
        // and writing.
        timer.start();
        // Set up before the sheets are read, so a folder that is refused with an exception does
        // not cost a whole run.
        OutputFolder out(parser.value(outOption), OcrFolder);
        MemoryTable streets(Gazetteer::streetFields());
        // The count of fields is passed as the number of words that a line must supply.
        load(streets, parser.value(streetsOption), StreetField::Count);
        StreetMatcher matcher;
        // The matcher must know every street before the reading starts, since readSheets() takes
        // it along.
        for (int row = 0; row < streets.rowCount(); ++row)
            matcher.addStreet(streets.integerAt(row, StreetField::UniKey),
                              streets.stringAt(row, StreetField::StreetName));
        // Stays empty without --links. It holds only links whose letter names a row of the map, so
        // its size can be below the number of lines in the file.
        QList<OcrOutput::Link> typed;
        if (parser.isSet(linksOption)) {
            MemoryTable links(Gazetteer::linkFields());
            load(links, parser.value(linksOption), LinkField::Count);
            for (int row = 0; row < links.rowCount(); ++row) {
                const QString letter = links.stringAt(row, LinkField::Letter);
                // The length is tested first because front() must not be called on an empty
                // string. Both "" and a text of two letters give -1 and are skipped below.
                const int rowIndex = letter.size() == 1 ? MapGrid::rowIndex(letter.front()) : -1;
                if (rowIndex < 0)
                    continue; // a cell no sheet has: no reading can confirm it, and citymap-check reports it
                typed.append({links.integerAt(row, LinkField::UniKey),
                              links.integerAt(row, LinkField::PictNum), rowIndex,
                              links.integerAt(row, LinkField::Kvadrat)});
            }
        }
        // Comes after both line files are loaded, so a malformed line ends the run before any
        // sheet is read.
        const QList<OcrRun::Sheet> sheets = OcrRun::sheetsIn(parser.value(picturesOption));

        // Progress is shown only on a terminal; a redirected stderr would otherwise fill with
        // carriage returns.
        const bool terminal = isatty(fileno(stderr));
        const QList<Reading> readings =
            OcrRun::readSheets(sheets, matcher, threads, [terminal](int done, int total) {
                if (terminal) {
                    // The carriage return goes back to the line's start, so each count overwrites
                    // the last one. No newline follows, hence the flush.
                    std::fprintf(stderr, "\rsheet %d of %d", done, total);
                    std::fflush(stderr);
                }
            });
        // Ends the progress line, or the summary would be printed on top of it.
        if (terminal)
            std::fputs("\n", stderr);

        const QList<OcrOutput::Link> proposed = OcrOutput::proposedLinks(readings);
        // The files go to the staging path first, and an exception before commit() leaves the
        // commit undone.
        OutputFolder::writeFile(out.stagingPath() + u'/' + ProposedLinks, OcrOutput::linkLines(proposed));
        OutputFolder::writeFile(out.stagingPath() + u'/' + Proposals, OcrOutput::proposalsTable(readings));
        // The value -1 means that no links were given to check. It must differ from 0, which says
        // that every typed link was confirmed and still belongs in the summary.
        qsizetype unconfirmed = -1;
        if (parser.isSet(linksOption)) {
            // Needs the matcher besides the readings, so the matcher has to outlive the reading of
            // the sheets.
            const QList<OcrOutput::Unconfirmed> open = OcrOutput::unconfirmedLinks(typed, readings, matcher);
            unconfirmed = open.size();
            OutputFolder::writeFile(out.stagingPath() + u'/' + UnconfirmedLinks,
                                    OcrOutput::unconfirmedTable(open, matcher));
        }
        // Comes after the last file is written, so that a partial set is not committed.
        out.commit();

        qsizetype ties = 0, unmatched = 0;
        for (const Reading &r : readings) {
            // A comparison counts as 0 or 1: readings with the statuses OneOf, Unmatched and OneOf
            // give 2 ties and 1 unmatched.
            ties += r.status == Reading::Status::OneOf;
            unmatched += r.status == Reading::Status::Unmatched;
        }
        QString summary = QStringLiteral("%1 sheets, %2 readings: %3 proposed links, %4 ties, %5 unmatched")
                              .arg(sheets.size())
                              .arg(readings.size())
                              .arg(proposed.size())
                              .arg(ties)
                              .arg(unmatched);
        // With 3 open links out of 120 this adds "; 3 of 120 typed links unconfirmed". The total
        // leaves out the links skipped above for their letter.
        if (unconfirmed >= 0)
            summary +=
                QStringLiteral("; %1 of %2 typed links unconfirmed").arg(unconfirmed).arg(typed.size());
        // The milliseconds become seconds with one decimal: 12345 is shown as 12.3.
        summary += QStringLiteral("; %1 s").arg(QString::number(double(timer.elapsed()) / 1000, 'f', 1));
        print(stdout, summary);
        // Unconfirmed links do not change the status: they are a result of the run and not a
        // failure.
        return 0;
    } catch (const CitymapError &e) {
        // Reached by errors from the output folder, the line files and the reading alike, all with
        // the status of a wrong command line.
        print(stderr, QStringLiteral("citymap-ocr: %1").arg(e.message()));
        return ExitUsage;
    }
}
