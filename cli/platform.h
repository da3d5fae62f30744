// What differs between Windows and the rest for a console program: the
// encoding of arguments and file names, and text-mode streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

// The command line as UTF-8, whatever the system's code page.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Opens a file named in UTF-8 for reading bytes; null with errno set on failure.
std::FILE* openForReading(const std::string& utf8Path);

// The standard streams carry bytes: no CR LF translation, no end of file at
// Ctrl+Z; lines end in \n on every system. On Windows a console they write
// to shows UTF-8 until the program ends.
void prepareStandardStreams();

bool isTerminal(std::FILE* stream);

// Reads what is available, up to `size` bytes, straight from the stream's
// descriptor (not through its buffer): 0 at the end, -1 with errno on failure.
long readSome(std::FILE* stream, char* buffer, std::size_t size);

// The size of a regular file; nothing for a pipe, a terminal or a device.
std::optional<std::uint64_t> fileSize(std::FILE* stream);

}  // namespace vantrel::cli
