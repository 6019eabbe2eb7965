#pragma once

#include "ocrreadings.h"
#include <QStringList>

#include <QString>
#include <QStringList>

/// Writes the review pages of a map into a folder: index.html (the check's figures and findings, every
/// street with a filter box, every sheet), streets/<UniKey>.html (each link's button caption and its
/// cell at 1:1), sheets/<NN>.html (the sheet with its linked cells outlined and numbered, and who links
/// each), style.css, and sheets/<NN>.jpg, each sheet's own JPEG data for the cells and the sheet page
/// to show. The gazetteer is loaded with the viewer's loader (a line that does not convert is left
/// out: the check reports it), captions and cells come from MapCell and MapGrid, and every sheet is
/// read and decoded once as the viewer does, so a sheet it cannot open shows the viewer's message
/// instead of its cells.
class ReportWriter
{
public:
    ReportWriter(const QStringList &streets, const QStringList &links, const QString &picturesDir);

    /// The check's report, one line each: its figures up to the count of violations, then the findings.
    /// When the check did not go through the lines (a file not Windows-1251 text), the lines before the
    /// count are findings too: they say which file is not text.
    void setCheckReport(const QStringList &lines, bool linesChecked)
    {
        m_checkReport = lines;
        m_linesChecked = linesChecked;
    }
    /// Marks each link read or not read, the unread first on their street's page.
    void setReadings(const OcrReadings &readings)
    {
        m_readings = readings;
        m_haveReadings = true;
    }

    /// Writes the pages into the existing folder `folder`; throws CitymapError when a file cannot be
    /// written.
    void write(const QString &folder) const;

private:
    QStringList m_streets;
    QStringList m_links;
    QString m_picturesDir;
    QStringList m_checkReport;
    bool m_linesChecked = true;
    OcrReadings m_readings;
    bool m_haveReadings = false;
};
