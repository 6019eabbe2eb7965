#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

/// The library search path an executable carries (its RPATH and RUNPATH entries), read with `readelf -d`.
struct SearchPath
{
    bool read = false; ///< false when readelf failed; `error` says why
    QString error;
    QStringList entries; ///< every entry in order, empty ones included; empty when there is none

    /// The entries of the `readelf -d` lines naming a library search path ("Library runpath: [a:b]").
    static QStringList entriesIn(const QString &dynamicSection)
    {
        static const QRegularExpression line(
            QStringLiteral(R"(\((?:RPATH|RUNPATH)\)\s+Library \w+: \[(.*)\])"));
        QStringList entries;
        for (auto match = line.globalMatch(dynamicSection); match.hasNext();)
            entries += match.next().captured(1).split(u':');
        return entries;
    }

    /// The entries that make the loader look somewhere that depends on the current folder: empty ones and
    /// relative ones ($ORIGIN, the executable's own folder, is not relative to the current one).
    QStringList unsafe() const
    {
        QStringList bad;
        for (const QString &entry : entries) {
            if (!entry.startsWith(u'/') && !entry.startsWith(QStringLiteral("$ORIGIN")))
                bad << (entry.isEmpty() ? QStringLiteral("(empty)") : entry);
        }
        return bad;
    }

    static SearchPath of(const QString &executable)
    {
        SearchPath result;
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), executable});
        if (!readelf.waitForFinished(-1) || readelf.exitStatus() != QProcess::NormalExit ||
            readelf.exitCode() != 0) {
            result.error = QStringLiteral("readelf -d %1 failed: %2")
                               .arg(executable, QString::fromLocal8Bit(readelf.readAllStandardError()) +
                                                    readelf.errorString());
            return result;
        }
        result.read = true;
        result.entries = entriesIn(QString::fromLocal8Bit(readelf.readAllStandardOutput()));
        return result;
    }
};
