#include "addcursors.h"
#include "tfmain.h"
#include "citymapapplication.h"

#include <QDir>
#include <QIcon>

int main(int argc, char *argv[])
{
    CitymapApplication application(argc, argv);
    // The desktop matches the window to citymap.desktop; the icon is the one the menu shows.
    QGuiApplication::setDesktopFileName(QStringLiteral("citymap"));
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons"));
    for (const QString &name : sizes.entryList(QDir::Files))
        icon.addFile(sizes.filePath(name));
    QApplication::setWindowIcon(icon);
    AddCursors();
    TfMain fMain;
    fMain.show();
    return application.exec();
}
