/*
 * Builds the application, runs its start-up and exits with ExitInstance's code.
 */
#include "app/CAshgrindApp.h"

int main(int argc, char* argv[])
{
    CAshgrindApp app(argc, argv);
    app.InitInstance();
    return app.ExitInstance();
}
