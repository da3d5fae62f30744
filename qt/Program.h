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

// How many of the arguments come before a "--": everything after it is
// links, which neither Qt nor the program's options may take for options.
[[nodiscard]] int argumentsBeforeLinks(int argc, const char* const* argv);
// The arguments from `first` on, as text (bytes that are not UTF-8 as U+FFFD).
[[nodiscard]] QStringList argumentsFrom(int argc, const char* const* argv, int first);

// Whether the command line asks for --help or --version, which a
// QCoreApplication can answer without a display.
[[nodiscard]] bool asksForInformation(int argc, const char* const* argv);

struct CommandLine {
    std::optional<int> status;  // when the program ends here, with this status
    QStringList links;          // else the links to open: one line each
};

// Answers --help and --version on stdout, and refuses options the program
// does not take (on stderr, status 2). `arguments` come before any "--", with
// Qt's own options (-platform, -style, ...) taken out by the QApplication
// already; `afterDashes` are those after it, all links.
[[nodiscard]] CommandLine answerCommandLine(const QStringList& arguments, const QStringList& afterDashes = {});

// The QApplication on the platform's display. Null, after a one-line hint on
// stderr, when there is no display to show the window on: none is set, or the
// one set cannot be used (no server there, a name that is none, a server that
// refuses the connection, a platform plugin that does not exist). Each is
// found by asking the display before Qt starts, where Qt itself would abort
// with several lines about plugins.
[[nodiscard]] std::unique_ptr<QApplication> openDisplay(int& argc, char** argv);

struct Start {
    std::unique_ptr<MainWindow> window;  // null when the program ends at once
    int status = 0;                      // then with this status
};

// Once the QApplication exists: hands the links (none: an empty list) to the
// window already open for this user and display, if there is one, and ends.
// Otherwise checks that GBK can be converted, creates the main window,
// switches on the themed look, shows it, waits for later starts' links and
// opens its own. Without a window, after telling the user why, it ends with
// status 1. With one, the program ends, with status 0, when the window is
// closed or destroyed by another client.
Start startProgram(const QStringList& links = {});

}  // namespace vantrel
