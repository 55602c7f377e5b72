#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

// What the host says about its command line beyond the options' own descriptions.

// The message for a command line that can't be used: what is wrong, named (an unknown command
// or option before anything the parser found, which would report a missing required option
// first), then the usage of the command, once. `args` are the arguments after the program's name.
std::string UsageMessage(CLI::App& app, const std::vector<std::string>& args,
                         const CLI::ParseError& error);

// The end of a command's --help ("" for the program's own): an example, what it prints, the exit
// statuses, the environment and where the shipped definitions are installed.
std::string HelpFooter(const std::string& command);
