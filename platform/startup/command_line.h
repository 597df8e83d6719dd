// The host command line of korvalen: the options, the modes they choose,
// and the usage text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kv::startup {

enum class Mode {
    Run,      // the program, on ARGS
    Help,     // usage on stdout
    Version,  // "korvalen VERSION"
    DosPath,  // print the DOS path of a host path
    Restore,  // show the recorded wallpaper on the host desktop, then end
    Next,     // Load Next Image, by the running copy or by a windowless one
};

struct CommandLine {
    Mode mode = Mode::Run;
    std::string shell;  // "qt", "headless" or empty
    std::string script;
    std::string journal;
    std::string dosPathArg;
    std::string style;  // --style: tile, center, stretch, fit, fill or span; empty when not given
    std::vector<std::string> args;
};

// False with *error set for an unknown option or a combination that makes
// no sense (a script for --next, arguments for --restore, ...).
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error);
void PrintUsage(std::FILE* out);
// The usage on stderr after the message; the exit status for a bad line.
int UsageError(const std::string& message);
const char* VersionText();

}  // namespace kv::startup
