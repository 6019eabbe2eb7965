/*
 * Builds the application before any widget, then runs its event loop.
 */
#include "addcursors.h"
#include "citymapapplication.h"
#include "tfmain.h"

int main(int argc, char *argv[])
{
    CitymapApplication application(argc, argv);
    AddCursors();
    TfMain fMain;
    fMain.show();
    return application.exec();
}
