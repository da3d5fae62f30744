#include <QApplication>

#include "MainWindow.h"
#include "Program.h"

int main(int argc, char* argv[])
{
    vantrel::setUpMemory();
    vantrel::describeApplication();
    if (vantrel::asksForInformation(argc, argv)) {
        // Help and the version need no display.
        const QCoreApplication app(argc, argv);
        return vantrel::answerCommandLine(QCoreApplication::arguments()).value_or(0);
    }
    const auto app = vantrel::openDisplay(argc, argv);
    if (!app)
        return 1;
    if (const auto status = vantrel::answerCommandLine(QCoreApplication::arguments()))
        return *status;
    const auto window = vantrel::startProgram();
    if (!window)
        return 1;
    return QApplication::exec();
}
