#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

/// The folder a report is written into. It is created when missing; an existing one is taken only when
/// it is empty or holds an earlier report and nothing else, which its marker file (MarkerName, listing
/// every file that report wrote) tells; anything else is refused, so no file of the user's is ever
/// deleted or overwritten. The new report is written into a temporary folder beside it, then renamed
/// into its place, so a failed run leaves the earlier report as it was. An empty folder is written into
/// as it is (it may be a mount point, or the current folder, which a rename would not replace), and
/// emptied again when the run fails.
class ReportFolder
{
public:
    static constexpr const char *MarkerName = ".citymap-report";

    /// Checks `path` and makes the temporary folder; throws CitymapError with the reason when the
    /// report may not go there.
    explicit ReportFolder(const QString &path);
    ~ReportFolder();
    ReportFolder(const ReportFolder &) = delete;
    ReportFolder &operator=(const ReportFolder &) = delete;

    /// The folder as given, for messages.
    const QString &path() const { return m_given; }
    /// The temporary folder to write the report into.
    QString stagingPath() const;
    /// Writes the marker into the temporary folder and puts it in the folder's place, the earlier
    /// report removed; throws CitymapError when it cannot.
    void commit();

private:
    QString m_given;
    QString m_target; ///< absolute, a link to a folder resolved
    bool m_replacesReport = false;
    bool m_inPlace = false; ///< an empty folder, written into
    bool m_committed = false;
    std::unique_ptr<QTemporaryDir> m_staging;
};
