#include "citymaperror.h"
#include "gazetteer.h"
#include "gazetteercheck.h"
#include "picturescheck.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int kExitViolations = 1;
constexpr int kExitUsage = 2;

void print(FILE *stream, const QString &text)
{
    const QByteArray utf8 = text.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("citymap-check"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Loads a gazetteer (the built-in one unless files are given) as citymap does, prints a "
        "summary and every violation with its file and line.\nExit status: 0 when the gazetteer "
        "is sound, 1 when there is a violation, 2 when the command line or a file is wrong."));
    parser.addHelpOption();
    const QCommandLineOption streetsOption(
        QStringLiteral("streets"),
        QStringLiteral("Street lines (Windows-1251) instead of the built-in ones."), QStringLiteral("FILE"));
    const QCommandLineOption linksOption(
        QStringLiteral("links"), QStringLiteral("Link lines (Windows-1251) instead of the built-in ones."),
        QStringLiteral("FILE"));
    const QCommandLineOption picturesOption(
        QStringLiteral("pictures"),
        QStringLiteral("Also check the sheets in DIR: each sheet a link names exists, decodes and holds its cells."),
        QStringLiteral("DIR"));
    parser.addOption(streetsOption);
    parser.addOption(linksOption);
    parser.addOption(picturesOption);
    if (!parser.parse(QCoreApplication::arguments())) {
        print(stderr, QStringLiteral("citymap-check: %1").arg(parser.errorText()));
        return kExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        print(stdout, parser.helpText());
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("citymap-check: unexpected argument %1")
                          .arg(parser.positionalArguments().front()));
        return kExitUsage;
    }

    GazetteerCheck::Source streets;
    GazetteerCheck::Source links;
    try {
        if (parser.isSet(streetsOption)) {
            streets.fileName = parser.value(streetsOption);
            streets.lines = Gazetteer::fileLines(streets.fileName);
        } else {
            streets = {QStringLiteral(":/streets.txt"), Gazetteer::builtinStreetLines()};
        }
        if (parser.isSet(linksOption)) {
            links.fileName = parser.value(linksOption);
            links.lines = Gazetteer::fileLines(links.fileName);
        } else {
            links = {QStringLiteral(":/links.txt"), Gazetteer::builtinLinkLines()};
        }
    } catch (const CitymapError &e) {
        print(stderr, QStringLiteral("citymap-check: %1").arg(e.message()));
        return kExitUsage;
    }

    GazetteerCheck check(std::move(streets), std::move(links));
    check.run();
    if (parser.isSet(picturesOption))
        CheckPictures(check, parser.value(picturesOption));
    for (const QString &line : check.report())
        print(stdout, line);
    return check.violations().isEmpty() ? 0 : kExitViolations;
}
