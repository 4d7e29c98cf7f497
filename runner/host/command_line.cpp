/*
 * Reduces the arguments to one request and builds the texts for the version and help requests.
 * Nothing is printed here and no state is kept, so output and exit stay with the caller.
 */
#include "command_line.h"

namespace host {

CommandLineRequest RequestOf(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        if (argument == "--") break;
        // Arguments are compared whole and in order: "-h -v" gives Help, while "-vh" matches
        // nothing and ends as Run.
        if (argument == "--version" || argument == "-v") return CommandLineRequest::Version;
        if (argument == "--help" || argument == "-h") return CommandLineRequest::Help;
    }
    return CommandLineRequest::Run;
}

std::string VersionText(std::string_view program, std::string_view version)
{
    std::string text(program);
    text += ' ';
    text += version;
    text += '\n';
    return text;
}

std::string HelpText(std::string_view program)
{
    std::string text = "Usage: ";
    text += program;
    text += " [options]\n"
            "A music client for your own media server.\n"
            "\n"
            "Options:\n"
            "  -h, --help     Show this help and exit.\n"
            "  -v, --version  Show the version and exit.\n"
            "\n"
            "Qt's own options (-platform, -style, ...) are accepted too.\n";
    return text;
}

} // namespace host
