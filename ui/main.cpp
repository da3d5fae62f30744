#include <QApplication>

#include <cstdio>

#include "MainWindow.h"
#include "Program.h"

int main(int argc, char* argv[])
{
    if (const char* hint = vantrel::missingDisplayHint(); *hint != '\0') {
        std::fprintf(stderr, "%s\n", hint);
        return 1;
    }
    QApplication app(argc, argv);
    const auto window = vantrel::startProgram();
    if (!window)
        return 1;
    return QApplication::exec();
}
