// The program's UTF-8 strings as the wide strings of the Windows calls, and back. For the
// *_win.cpp files only: wchar_t is UTF-16 there.
#pragma once

#include <cwchar>
#include <optional>
#include <string>

#include "engine/win_paths.h"

namespace kov {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide strings are UTF-16 on Windows");

// nullopt for text that is not UTF-8: it names nothing.
inline std::optional<std::wstring> Wide(const std::string& text) {
    auto utf16 = Utf8ToUtf16(text);
    if (!utf16)
        return std::nullopt;
    return std::wstring(utf16->begin(), utf16->end());
}

inline std::string Narrow(const wchar_t* text, std::size_t length) {
    return Utf16ToUtf8(std::u16string(text, text + length));
}

inline std::string Narrow(const wchar_t* text) {
    return Narrow(text, std::wcslen(text));
}

}  // namespace kov
