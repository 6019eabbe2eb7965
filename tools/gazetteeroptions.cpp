/*
 * Sets up two file-valued options and registers them with a parser, keeping its own copies so that
 * callers can query the parser with them later.
 */
#include "gazetteeroptions.h"

#include <QCommandLineParser>

GazetteerOptions::GazetteerOptions(QCommandLineParser &parser)
    : m_streets(QStringLiteral("streets"),
                QStringLiteral("Street lines (Windows-1251) instead of the built-in ones."),
                QStringLiteral("FILE")),
      m_links(QStringLiteral("links"),
              QStringLiteral("Link lines (Windows-1251) instead of the built-in ones."),
              QStringLiteral("FILE"))
{
    parser.addOption(m_streets);
    parser.addOption(m_links);
}
