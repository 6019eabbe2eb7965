#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

/// Installs the build tree into `prefix` as a user would (cmake --install); returns what CMake said
/// when it failed, else the empty text. The test defines CITYMAP_CMAKE and CITYMAP_BUILD_DIR.
inline QString installBuildInto(const QString &prefix)
{
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(
        QStringLiteral(CITYMAP_CMAKE),
        {QStringLiteral("--install"), QStringLiteral(CITYMAP_BUILD_DIR), QStringLiteral("--prefix"), prefix});
    if (!install.waitForFinished(-1))
        return QStringLiteral("cmake --install did not finish");
    if (install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
        return QString::fromLocal8Bit(install.readAll());
    return QString();
}
