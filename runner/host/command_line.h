#pragma once

// What the command line asks of the program before any window exists: to run, or only to print
// its version or its usage and end.
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class CommandLineRequest { Run, Version, Help };

// `arguments` are those after the program name. "--version"/"-v" and "--help"/"-h" are looked
// for up to a "--"; the first one found decides. Anything else (Qt's own options such as
// "-platform wayland") is left to the engine.
CommandLineRequest RequestOf(const std::vector<std::string>& arguments);

// "<program> <version>" and a newline.
std::string VersionText(std::string_view program, std::string_view version);
// The usage, ending with a newline.
std::string HelpText(std::string_view program);

} // namespace host
