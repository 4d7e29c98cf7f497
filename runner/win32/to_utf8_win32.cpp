// UTF-16 to UTF-8 with the system's strict converter.
#include "host/host_support.h"

#include <windows.h>

namespace host {

std::string ToUtf8(const char16_t* text)
{
    if (!text || !*text) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text);
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, utf8.data(), length, nullptr, nullptr) == 0)
        return {};
    utf8.resize(static_cast<size_t>(length) - 1); // without the terminator
    return utf8;
}

} // namespace host
