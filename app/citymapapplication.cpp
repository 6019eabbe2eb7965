/*
 * Sets up the styles, accessibility factory, program name and Qt translation while the application
 * object is built. After that, notify() passes each event to its receiver and hands whatever
 * exception escapes to ErrorDisplay.
 */
#include "citymapapplication.h"

#include "captionaccessible.h"
#include "errordisplay.h"
#include "filenames.h"
#include "scrollbarstyle.h"
#include "stopiconstyle.h"

#include <QAccessible>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

CitymapApplication::CitymapApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    ScrollBarStyle::install();
    setStyle(new StopIconStyle(style()));
    QAccessible::installFactory(CaptionAccessible::factory);
    setApplicationName(titleFromExecutable(FileNames::decodeFileName(FileNames::executableFile())));
    // Qt's own texts (context menus, standard buttons) in Russian where Debian's catalogue is installed.
    auto *qtTexts = new QTranslator(this);
    if (qtTexts->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    else
        delete qtTexts;
    // The desktop matches the window to citymap.desktop and the menu entry it starts from.
    setDesktopFileName(QStringLiteral("citymap"));
}

bool CitymapApplication::notify(QObject *receiver, QEvent *event)
{
    // An exception must not unwind through Qt's event loop; returning true afterwards reports the
    // event as handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorDisplay::showCurrentException();
        return true;
    }
}

QString CitymapApplication::titleFromExecutable(const QString &executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    // Cutting at the first dot turns "/opt/CityMap.bin.old" into "Citymap"; a name such as ".map"
    // becomes empty, which the check below returns unchanged.
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}
