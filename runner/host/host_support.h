#pragma once

#include "platform.h"

#include <string>
#include <vector>

namespace host {

// A logical length in physical pixels at `factor` (DPI / 96), truncated toward zero.
int ScaleToDpi(double value, double factor);

// Strict UTF-16 to UTF-8: a null or empty text, and text that is not valid UTF-16 (a lone
// surrogate), give an empty result. Defined twice: portably (to_utf8.cpp) and with the Win32
// converter (win32/to_utf8_win32.cpp).
std::string ToUtf8(const char16_t* text);

// The command-line arguments after the program name, each in UTF-8, in order.
std::vector<std::string> CollectArguments(Platform& platform);

// Dark title bar when the user's app mode is dark ("AppsUseLightTheme" is 0), light otherwise;
// unchanged when the value cannot be read.
void ApplyTitleBarTheme(Platform& platform, WindowHandle window);

} // namespace host
