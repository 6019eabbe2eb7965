/*
 * Starts the program: display preparation runs before the application object exists, and its
 * failure ends the process with a message on stderr and exit code 1.
 */
#include "addcursors.h"
#include "citymapapplication.h"
#include "displaychoice.h"
#include "sheetfolder.h"
#include "tfmain.h"
#include "windowicon.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    DisplayChoice display;
    if (!display.prepare()) {
        std::fprintf(stderr, "%s\n", display.message().constData());
        return 1;
    }
    SheetFolder::returnFreedSheets();
    CitymapApplication application(argc, argv);
    application.setWindowIcon(WindowIcon::load());
    AddCursors();
    TfMain fMain;
    fMain.show();
    return application.exec();
}
