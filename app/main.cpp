#include "addcursors.h"
#include "citymapapplication.h"
#include "sheetfolder.h"
#include "tfmain.h"
#include "windowicon.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    if (!CitymapApplication::prepareDisplay()) {
        std::fprintf(stderr, "%s\n", CitymapApplication::NoDisplayMessage);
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
