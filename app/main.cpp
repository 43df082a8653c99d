#include "grid/accessiblefactory.h"
#include "mainwindow/tform1.h"
#include "shell/tapplication.h"

int main(int argc, char *argv[])
{
    TApplication Application(argc, argv);
    installAccessibleFactory(); // the grid as a table, the window as a frame
    Application.CreateForm(Form1);
    return Application.Run();
}
