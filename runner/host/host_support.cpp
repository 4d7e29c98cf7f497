/*
 * Helpers for window set-up and program start: they keep no state of their own and reach the
 * system only through the Platform passed in.
 */
#include "host_support.h"

namespace host {

int ScaleToDpi(double value, double factor) { return static_cast<int>(value * factor); }

std::vector<std::string> CollectArguments(Platform& platform)
{
    std::vector<std::string> arguments;
    const auto split = platform.CommandLineArguments();
    if (!split || split->empty()) return arguments;
    // Starting at the second element is valid only because an empty list has returned above. An
    // argument that is not valid UTF-16 becomes an empty string but keeps its place.
    for (auto it = split->begin() + 1; it != split->end(); ++it) arguments.push_back(ToUtf8(it->c_str()));
    return arguments;
}

void ApplyTitleBarTheme(Platform& platform, WindowHandle window)
{
    const auto lightTheme = platform.ReadUserDword(u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                                   u"AppsUseLightTheme");
    if (!lightTheme) return;
    platform.SetWindowManagerAttribute(window, kDarkModeAttribute, *lightTheme == 0);
}

} // namespace host
