// Sub-commands of the recgen program. A source file registers its own command at static
// initialisation time:
//     static const bool registered = recgen::RegisterCommand("avi", "avi <folder> ...", &RunAvi);
// recgen links its library as a whole archive, so such files need no other reference.
#pragma once

#include <string>
#include <vector>

namespace recgen {

using CommandFn = int (*)(int argc, char** argv);  // argv[0] is the command name
using DemoFn = int (*)(const std::string& root);   // writes demo recordings below root

struct Command {
    std::string name;
    std::string usage;
    CommandFn run = nullptr;
};

// False when the name is taken.
bool RegisterCommand(const char* name, const char* usage, CommandFn run);
const Command* FindCommand(const std::string& name);
std::vector<Command> Commands();  // sorted by name

// Extra demo writers (e.g. AVI days), run by `recgen demo <folder>` after the .h264 days, each
// with the same root. Result 0 is success.
bool RegisterDemoWriter(const char* name, DemoFn write);
std::vector<std::pair<std::string, DemoFn>> DemoWriters();

// Runs a command line (argv[0] = program, argv[1] = command). Usage text on bad input.
int RunMain(int argc, char** argv);

}  // namespace recgen
