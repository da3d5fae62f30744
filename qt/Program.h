// The program's start and end, from the command line to the shown main
// window.
#pragma once

#include <QStringList>

#include <memory>
#include <optional>

class QApplication;

namespace vantrel {

class MainWindow;

// Sets how the C library hands out memory, once, before anything else:
// buffers of a megabyte or more (a long text and its copies) get pages of
// their own, which go back to the system when freed and grow without being
// copied. Without it glibc serves buffers of up to 32 MiB from its heap, where
// each growth copies the whole and freed room stays counted against the
// program. Nothing on platforms other than glibc's.
void setUpMemory();

// Names the application and its version, as --version and the window give
// them. Needs no QCoreApplication.
void describeApplication();

// Whether the command line asks for --help or --version, which a
// QCoreApplication can answer without a display.
[[nodiscard]] bool asksForInformation(int argc, const char* const* argv);

// Answers --help and --version on stdout, and refuses options and arguments
// the program does not take (on stderr, status 2). Returns the exit status
// when the program ends here, nothing when it goes on to show its window.
// Qt's own options (-platform, -style, ...) must have been taken out by the
// QApplication already.
[[nodiscard]] std::optional<int> answerCommandLine(const QStringList& arguments);

// The QApplication on the platform's display. Null, after a one-line hint on
// stderr, when there is no display to show the window on: none is set, or the
// one set cannot be used (no server there, a name that is none, a server that
// refuses the connection, a platform plugin that does not exist). Each is
// found by asking the display before Qt starts, where Qt itself would abort
// with several lines about plugins.
[[nodiscard]] std::unique_ptr<QApplication> openDisplay(int& argc, char** argv);

// Once the QApplication exists: checks that GBK can be converted, then
// creates the main window, switches on the themed look and shows it. Returns
// null, after telling the user why, when it cannot start. The program ends,
// with status 0, when the window is closed or destroyed by another client.
std::unique_ptr<MainWindow> startProgram();

}  // namespace vantrel
