#pragma once

#include <QCommandLineOption>

class QCommandLineParser;

/// The --streets and --links options of the tools that read a gazetteer: the street and link line
/// files to read instead of the built-in lines.
class GazetteerOptions
{
public:
    /// Adds both options to `parser`, streets first.
    explicit GazetteerOptions(QCommandLineParser &parser);

    const QCommandLineOption &streets() const { return m_streets; }
    const QCommandLineOption &links() const { return m_links; }

private:
    QCommandLineOption m_streets;
    QCommandLineOption m_links;
};
