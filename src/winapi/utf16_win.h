// UTF-8, the program's texts, to and from UTF-16, what the wide Win32 calls take.
#pragma once

#include <string>

namespace kov {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
std::string Narrow(const wchar_t* utf16, int length);

}  // namespace kov
