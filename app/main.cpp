#include "addcursors.h"
#include "citymapapplication.h"
#include "sheetfolder.h"
#include "tfmain.h"

int main(int argc, char *argv[])
{
    SheetFolder::returnFreedSheets();
    CitymapApplication application(argc, argv);
    AddCursors();
    TfMain fMain;
    fMain.show();
    return application.exec();
}
