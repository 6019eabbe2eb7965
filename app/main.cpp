#include "addcursors.h"
#include "citymapapplication.h"
#include "tfmain.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    if (!CitymapApplication::prepareDisplay()) {
        std::fprintf(stderr, "%s\n", CitymapApplication::NoDisplayMessage);
        return 1;
    }
    CitymapApplication application(argc, argv);
    AddCursors();
    TfMain fMain;
    fMain.show();
    return application.exec();
}
