/*
 * Turns the command line into an Options value and finds the password that goes with --user.
 * parseOptions starts from the struct's defaults and the default data folder, takes the arguments
 * from left to right, and checks how options combine once the last one is read. readPassword is a
 * separate step on the finished Options, so parsing itself opens no file and keeps just the path
 * of the password file.
 */
#include "options.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace corvane::server {

namespace {

int toInt(const std::string& name, const std::string& text, int min, int max)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that doesn't fit, so the end pointer must reach the
    // end of the text: "80x" yields 80 but is refused. Overflow arrives as an error code, and a
    // leading space or plus sign is refused too.
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        throw std::invalid_argument(name + " takes a whole number from " + std::to_string(min) + " to " +
                                    std::to_string(max));
    return value;
}

// Empty parts are dropped and spaces are kept: "a,,b," gives "a" and "b", and an empty text gives
// an empty list.
std::vector<std::string> splitCommas(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        // Without a further comma, find gives npos and min turns it into the text's size. The next
        // start is then size + 1, which ends the loop.
        const size_t end = std::min(text.find(',', start), text.size());
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// An environment variable that is set but empty counts as unset. The last fallback is relative, so
// it depends on the working directory.
std::filesystem::path defaultDataDir()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "corvane-demo";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/corvane-demo";
    return "corvane-demo-data";
}

} // namespace

// The text is written by hand: a new option or a changed default in Options or parseOptions has to
// be repeated here.
const char* usage()
{
    return R"(usage: corvane-demo-server [options]

  --host HOST             address to listen on (default 127.0.0.1)
  --port PORT             port to listen on (default 8765; 0 picks a free one)
  --data DIR              data folder, created and seeded on first start
                          (default $XDG_DATA_HOME/corvane-demo)
  --user NAME             create the user, or set a new password for it; the password is the
                          first line of --password-file FILE, or else $CORVANE_DEMO_PASSWORD
  --password-file FILE
  --info-version TEXT     version reported by /api/info
  --announcement TEXT     request announcement reported by /api/info
  --categories A,B,...    request categories reported by /api/info
  --seed-playlists N      give --user at least N benchmark playlists in nested folders
  --big-file-mb N         add a song whose WAV file is about N MiB
  --big-flac-mb N         add a song whose FLAC file is about N MiB
  --test-mode             add the /__test/ endpoints for end-to-end tests
  --verbose               log every request to standard error
  --help                  show this text
)";
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    options.dataDir = defaultDataDir();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inlineValue;
        // Splits at the first "=", so "--announcement=a=b" has the value "a=b". Cutting arg down
        // to the name lets the comparisons and error messages below work the same for both
        // spellings.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        // Moves the loop's own index when the value is the next argument, so a branch may call it
        // just once. That argument is taken as it stands, even if it starts with dashes.
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
            return argv[++i];
        };
        auto flag = [&] {
            if (inlineValue) throw std::invalid_argument(arg + " takes no value");
        };

        if (arg == "--host") options.host = value();
        else if (arg == "--port") options.port = toInt(arg, value(), 0, 65535);
        else if (arg == "--data") options.dataDir = value();
        else if (arg == "--user") options.user = value();
        else if (arg == "--password-file") options.passwordFile = value();
        else if (arg == "--info-version") options.infoVersion = value();
        else if (arg == "--announcement") options.announcement = value();
        else if (arg == "--categories") options.categories = splitCommas(value());
        else if (arg == "--seed-playlists") options.seedPlaylists = toInt(arg, value(), 0, 1000000);
        else if (arg == "--big-file-mb") options.bigFileMb = toInt(arg, value(), 1, 16384);
        else if (arg == "--big-flac-mb") options.bigFlacMb = toInt(arg, value(), 1, 16384);
        else if (arg == "--test-mode") {
            flag();
            options.testMode = true;
        } else if (arg == "--verbose") {
            flag();
            options.verbose = true;
        } else if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so a bad option later in the line still throws.
            flag();
            options.help = true;
        } else throw std::invalid_argument("unknown option " + arg);
    }
    // These checks wait until the loop is done, so --password-file may come before --user.
    if (options.host.empty()) throw std::invalid_argument("--host is empty");
    if (options.dataDir.empty()) throw std::invalid_argument("--data is empty");
    if (options.passwordFile && !options.user) throw std::invalid_argument("--password-file needs --user");
    if (options.seedPlaylists > 0 && !options.user) throw std::invalid_argument("--seed-playlists needs --user");
    return options;
}

std::string readPassword(const Options& options)
{
    std::string password;
    if (options.passwordFile) {
        std::ifstream in(*options.passwordFile);
        if (!in) throw std::invalid_argument("cannot read the password file " + options.passwordFile->string());
        std::getline(in, password);
        // getline removes the "\n" but leaves the "\r" of a file with Windows line ends, which
        // would otherwise become part of the password.
        if (!password.empty() && password.back() == '\r') password.pop_back();
    } else if (const char* fromEnvironment = std::getenv("CORVANE_DEMO_PASSWORD")) {
        password = fromEnvironment;
    } else {
        throw std::invalid_argument("--user needs a password: --password-file FILE or CORVANE_DEMO_PASSWORD");
    }
    // Covers both sources: an empty first line in the file and a variable that is set to nothing.
    if (password.empty()) throw std::invalid_argument("the password for --user is empty");
    return password;
}

} // namespace corvane::server
