/*
 * Creates the application before anything else, then shows the window and runs the event loop.
 */
#include "AddCursors.h"
#include "Main.h"
#include "citymapapplication.h"

int main(int argc, char *argv[])
{
    CitymapApplication application(argc, argv);
    AddCursors();
    TfMain fMain;
    fMain.show();
    return application.exec();
}
