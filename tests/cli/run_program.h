// Runs the built vantrel-cli with arguments and standard input, and gives
// back its exit status, standard output and standard error, byte for byte.
#pragma once

#include <string>
#include <vector>

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Arguments are UTF-8; VANTREL_CLI names the program (set by CMake).
Result runCli(const std::vector<std::string>& args, const std::string& input = {});
// The same for another build of the program, at `program`.
Result runCliBuild(const std::string& program, const std::vector<std::string>& args, const std::string& input = {});
#ifndef _WIN32
// The same with standard input a pipe, fed the pieces one at a time, with a
// pause after each: the program reads them apart, as from a slow writer.
Result runCliFedInPieces(const std::vector<std::string>& args, const std::vector<std::string>& pieces);
// The same with empty standard input, after a shell has run `setup`
// ("ulimit -v 1000", "exec > /dev/full"): the output is the program's unless
// `setup` sends it elsewhere.
Result runCliAfter(const std::string& setup, const std::vector<std::string>& args);
#endif
