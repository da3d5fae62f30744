#include <QApplication>

#include "MainWindow.h"
#include "Program.h"

int main(int argc, char* argv[])
{
    vantrel::setUpMemory();
    vantrel::describeApplication();
    // Qt and the options see only what comes before a "--"; after it, links.
    int ownArgc = vantrel::argumentsBeforeLinks(argc, argv);
    const QStringList afterDashes = vantrel::argumentsFrom(argc, argv, ownArgc + 1);
    if (vantrel::asksForInformation(ownArgc, argv)) {
        // Help and the version need no display.
        const QCoreApplication app(ownArgc, argv);
        return vantrel::answerCommandLine(QCoreApplication::arguments()).status.value_or(0);
    }
    const auto app = vantrel::openDisplay(ownArgc, argv);
    if (!app)
        return 1;
    const vantrel::CommandLine commandLine = vantrel::answerCommandLine(QCoreApplication::arguments(), afterDashes);
    if (commandLine.status)
        return *commandLine.status;
    const vantrel::Start start = vantrel::startProgram(commandLine.links);
    if (!start.window)
        return start.status;
    return QApplication::exec();
}
