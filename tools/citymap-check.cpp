/*
 * Checks a gazetteer from the command line. Options are parsed first, then streets and links are
 * each taken from a given file or the built-in text, and one GazetteerCheck runs over both. Its
 * lines go to standard output, while usage and read errors go to standard error, and the exit
 * status tells the two kinds of failure apart.
 */
#include "citymaperror.h"
#include "gazetteer.h"
#include "gazetteercheck.h"
#include "gazetteeroptions.h"
#include "picturescheck.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int ExitViolations = 1;
constexpr int ExitUsage = 2;

void print(FILE *stream, const QString &text)
{
    // Writes the byte count explicitly, in UTF-8 whatever the locale.
    const QByteArray utf8 = text.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("citymap-check"));

    QCommandLineParser parser;
    // The single arg() fills both places marked %1.
    parser.setApplicationDescription(
        QStringLiteral(
            "Loads a gazetteer (the built-in one unless files are given) as citymap does, prints a "
            "summary and every violation with its file and line.\n"
            "A line file is read only when it is a regular file of at most %1 MiB. A file that is not "
            "Windows-1251 text (UTF-8, UTF-16, binary) is reported once, with the command that "
            "converts it, and the gazetteer is not checked further.\n"
            "Exit status:\n"
            "  0  the gazetteer is sound\n"
            "  1  there is a violation (a file that is not Windows-1251 text included)\n"
            "  2  the command line is wrong, or a file cannot be read (missing, not a regular "
            "file, over %1 MiB)")
            .arg(Gazetteer::MaxLineFileSize / (1024 * 1024)));
    parser.addHelpOption();
    const GazetteerOptions gazetteer(parser);
    const QCommandLineOption picturesOption(
        QStringLiteral("pictures"),
        QStringLiteral(
            "Also check the sheets in DIR: each sheet a link names exists, decodes and holds its cells."),
        QStringLiteral("DIR"));
    parser.addOption(picturesOption);
    // parse() rather than process(), which would itself exit with status 1 on a bad option, the
    // status meant here for violations.
    if (!parser.parse(QCoreApplication::arguments())) {
        print(stderr, QStringLiteral("citymap-check: %1").arg(parser.errorText()));
        return ExitUsage;
    }
    // Tested before the positional arguments, so --help with a stray word still prints the help
    // and returns 0.
    if (parser.isSet(QStringLiteral("help"))) {
        print(stdout, parser.helpText());
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("citymap-check: unexpected argument %1")
                          .arg(parser.positionalArguments().front()));
        return ExitUsage;
    }

    GazetteerCheck::Source streets;
    GazetteerCheck::Source links;
    // A CitymapError thrown while either source is obtained ends the run with status 2, before
    // anything is checked.
    try {
        streets =
            parser.isSet(gazetteer.streets())
                ? GazetteerCheck::Source::fromFile(parser.value(gazetteer.streets()))
                : GazetteerCheck::Source{QStringLiteral(":/streets.txt"), Gazetteer::builtinStreets(), {}};
        links = parser.isSet(gazetteer.links())
                    ? GazetteerCheck::Source::fromFile(parser.value(gazetteer.links()))
                    : GazetteerCheck::Source{QStringLiteral(":/links.txt"), Gazetteer::builtinLinks(), {}};
    } catch (const CitymapError &e) {
        print(stderr, QStringLiteral("citymap-check: %1").arg(e.message()));
        return ExitUsage;
    }

    GazetteerCheck check(std::move(streets), std::move(links));
    check.run();
    // Needs the gazetteer loaded by run(), and comes before report() and violationCount() so that
    // both see the state it leaves in the check.
    if (parser.isSet(picturesOption) && check.loaded())
        checkPictures(check, parser.value(picturesOption));
    check.report([](const QString &line) { print(stdout, line); });
    return check.violationCount() == 0 ? 0 : ExitViolations;
}
