#include "filenames.h"

#include "cp1251.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

#ifdef Q_OS_LINUX
#include <climits>
#include <unistd.h>
#endif

namespace FileNames {

QByteArray executableFile()
{
#ifdef Q_OS_LINUX
    // The file that runs, whatever it was started as, and in the bytes its name really holds.
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length > 0 && size_t(length) < sizeof buffer)
        return QByteArray(buffer, qsizetype(length));
#endif
    return QFile::encodeName(QCoreApplication::applicationFilePath());
}

QString decodeFileName(const QByteArray &name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(name);
    if (!utf8.hasError())
        return decoded;
    // Not UTF-8: most likely a name made on Windows in the Cyrillic code page, as archives keep it.
    return Cp1251::decode(name);
}

} // namespace FileNames
