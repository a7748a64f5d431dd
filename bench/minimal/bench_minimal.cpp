// The reference for start-up figures: the least a Qt Widgets program does.
//
//   bench_minimal          shows one empty dialog until it is closed
//   bench_minimal --exit   constructs the application object and exits

#include <QApplication>
#include <QDialog>
#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--exit") == 0)
        return 0;
    QDialog dialog;
    dialog.show();
    return app.exec();
}
