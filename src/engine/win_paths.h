// Text and paths as Windows takes them, kept portable so that they are tested everywhere: the
// program's UTF-8 strings against the UTF-16 of the wide Windows calls, which Windows paths
// are absolute, the prefix GetFinalPathNameByHandleW puts before a path, and where the
// recovery journals live.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/platform_file.h"

namespace kov {

// UTF-8 to UTF-16. nullopt for bytes that are not UTF-8 (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate or a code point above U+10FFFF): such a
// path names nothing, and a guess could name the wrong file.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. Windows names may hold unpaired surrogates; each becomes U+FFFD, so that
// the text stays printable.
std::string Utf16ToUtf8(std::u16string_view text);

// Whether a Windows path is absolute: a drive and a separator ("C:\x", "C:/x"), or a UNC or
// device path ("\\server\share", "\\?\C:\x"). "C:x" and "\x" depend on the current drive or
// folder and are not.
bool IsAbsoluteWindowsPath(std::string_view path);

// The path without the "\\?\" that GetFinalPathNameByHandleW puts before it:
// "\\?\C:\x" -> "C:\x", "\\?\UNC\server\share" -> "\\server\share"; anything else unchanged.
std::string StripExtendedPrefix(std::string_view path);

// Where recovery journals live on Windows: stateDir (the KOV_UDISK_STATE_DIR override) when
// set, else "<localAppData>\kov-udisk\journals" (%LOCALAPPDATA%), else the same under
// "<userProfile>\AppData\Local". Empty when none of them is set; the caller refuses that.
std::string WindowsJournalDirectory(const char* stateDir, const char* localAppData,
                                    const char* userProfile);

// What a Windows error code (GetLastError) means for a file operation.
FileFailure FileFailureOfWinError(std::uint32_t code);

}  // namespace kov
