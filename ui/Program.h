// The program's start, from a QApplication to the shown main window.
#pragma once

#include <memory>

namespace vantrel {

class MainWindow;

// Once the QApplication exists: names the application, checks that GBK can
// be converted, then creates the main window, switches on the themed look and
// shows it. Returns null, after telling the user why, when it cannot start.
std::unique_ptr<MainWindow> startProgram();

// Where Qt would abort for want of a display, a one-line hint to print
// instead; empty when a window can be shown.
const char* missingDisplayHint();

}  // namespace vantrel
