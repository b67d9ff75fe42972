/*
 * Keeps two registries that other files fill during static initialisation: a map of sub-commands
 * ordered by name, and a list of demo writers kept sorted by name. RunMain looks up the first
 * argument in the command map and passes that command its own argc/argv slice. Usage lists the
 * usage text of every registered command. RunMain and DemoWriters read the registries as they
 * stand when called, so anything registered later is not seen.
 */
#include "recgen/Command.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace recgen {
namespace {

// Function-local statics: registration runs during static initialisation of other files.
std::map<std::string, Command>& Registry()
{
    static std::map<std::string, Command> registry;
    return registry;
}

std::vector<std::pair<std::string, DemoFn>>& DemoRegistry()
{
    static std::vector<std::pair<std::string, DemoFn>> writers;
    return writers;
}

void Usage()
{
    std::fprintf(stderr, "usage: recgen <command> [arguments]\ncommands:\n");
    for (const auto& c : Commands())
        std::fprintf(stderr, "  %s\n", c.usage.c_str());
}

}  // namespace

bool RegisterCommand(const char* name, const char* usage, CommandFn run)
{
    if (!name || !run) return false;
    // emplace keeps an existing entry, so a duplicate name returns false and the first
    // registration wins. A null usage falls back to the name.
    return Registry().emplace(name, Command{name, usage ? usage : name, run}).second;
}

const Command* FindCommand(const std::string& name)
{
    const auto it = Registry().find(name);
    // The pointer stays valid after later registrations, because std::map does not move its nodes
    // on insertion.
    return it == Registry().end() ? nullptr : &it->second;
}

std::vector<Command> Commands()
{
    std::vector<Command> out;
    // The map's key order gives the name sorting that Commands promises.
    for (const auto& [name, c] : Registry())
        out.push_back(c);
    return out;
}

bool RegisterDemoWriter(const char* name, DemoFn write)
{
    if (!name || !write) return false;
    auto& w = DemoRegistry();
    if (std::any_of(w.begin(), w.end(), [&](const auto& e) { return e.first == name; })) return false;
    w.emplace_back(name, write);
    // Sorting again after each insert keeps DemoWriters in name order, whatever order static
    // initialisation ran the registrations in.
    std::sort(w.begin(), w.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

std::vector<std::pair<std::string, DemoFn>> DemoWriters() { return DemoRegistry(); }

int RunMain(int argc, char** argv)
{
    // A missing or unknown command gives exit code 2, after the usage text.
    if (argc < 2) {
        Usage();
        return 2;
    }
    const Command* c = FindCommand(argv[1]);
    if (!c) {
        std::fprintf(stderr, "recgen: unknown command '%s'\n", argv[1]);
        Usage();
        return 2;
    }
    // Shifting by one makes argv[0] the command name, as CommandFn expects; `recgen avi x` gives
    // argc 2 and argv {"avi", "x"}.
    return c->run(argc - 1, argv + 1);
}

}  // namespace recgen
