#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

/// The folder a tool writes its output into (a report's pages, the OCR's files). It is created when
/// missing; an existing one is taken only when it is empty or holds an earlier output of the same tool and
/// nothing else, which its marker file (listing every file that output wrote) tells; anything else is
/// refused, so no file of the user's is ever deleted or overwritten. The new output is written into a
/// temporary folder beside it, then renamed into its place, so a failed run leaves the earlier output as
/// it was. An empty folder is written into as it is (it may be a mount point, or the current folder,
/// which a rename would not replace), and emptied again when the run fails.
class OutputFolder
{
public:
    /// A tool's output: how messages name it and its option, and its marker.
    struct Kind
    {
        QLatin1StringView option;      ///< "--report"
        QLatin1StringView noun;        ///< "report"
        QLatin1StringView markerName;  ///< ".citymap-report"
        QLatin1StringView markerTitle; ///< the marker's first line
        /// Files an earlier output written before it had a marker holds; a folder of these and nothing
        /// else is taken as such an output.
        QStringList unmarked;
    };

    /// Checks `path` and makes the temporary folder; throws CitymapError with the reason when the
    /// output may not go there.
    OutputFolder(const QString &path, const Kind &kind);
    ~OutputFolder();
    OutputFolder(const OutputFolder &) = delete;
    OutputFolder &operator=(const OutputFolder &) = delete;

    /// The folder as given, for messages.
    const QString &path() const { return m_given; }
    /// The temporary folder to write the output into.
    QString stagingPath() const;
    /// Writes the marker into the temporary folder and puts it in the folder's place, the earlier
    /// output removed; throws CitymapError when it cannot.
    void commit();

    /// Writes `bytes` into the file `path` (one of the output's); throws CitymapError when it cannot.
    static void writeFile(const QString &path, const QByteArray &bytes);

private:
    Kind m_kind;
    QString m_given;
    QString m_target; ///< absolute, a link to a folder resolved
    bool m_replacesEarlier = false;
    bool m_inPlace = false; ///< an empty folder, written into
    bool m_committed = false;
    std::unique_ptr<QTemporaryDir> m_staging;
};
