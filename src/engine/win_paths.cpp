/*
 * Converts between the program's UTF-8 and the UTF-16 that Windows calls use, tests and rewrites
 * Windows path spellings, picks the journal directory from the values it is given, and maps
 * Windows error codes to file failures. All of it works on plain strings and numbers and makes no
 * Windows call. The helpers in the unnamed namespace serve only these functions.
 */
#include "engine/win_paths.h"

#include "engine/win_volume_parse.h"

namespace kov {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Encodes one code point in 1 to 4 bytes; callers here pass at most U+10FFFF, the largest a
// surrogate pair yields, so the four-byte lead byte stays in range.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Stops at three characters so a drive root such as "C:\" keeps its separator, while
// "C:\Users\me\" becomes "C:\Users\me" and the subpath is appended after exactly one backslash.
std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 3 && IsSeparator(path.back()))
        path.pop_back();
    return path;
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        char32_t least = 0;  // the smallest code point that needs this many bytes
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            // For example "é" is C3 A9: C3 matches 110xxxxx, so one more byte follows, c starts at
            // 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80 and is kept.
            extra = 1, c = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, c = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, c = lead & 0x07, least = 0x10000;
        } else {
            return std::nullopt;
        }
        // Compares extra with the bytes left after the lead, so the loop below never reads past
        // the end; i < size keeps the subtraction from wrapping.
        if (static_cast<std::size_t>(extra) > text.size() - i - 1)
            return std::nullopt;  // cut short
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        // Rejects overlong forms (C0 80 decodes to 0, below least 0x80), values above U+10FFFF and
        // encoded surrogates.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        // Above the BMP a surrogate pair is written: U+1F600 minus 0x10000 is 0xF600, giving
        // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += 1 + static_cast<std::size_t>(extra);
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate followed by a low one is one code point, and the low unit is skipped;
        // any other surrogate, lone or out of order, goes to the U+FFFD branch.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

bool IsAbsoluteWindowsPath(std::string_view path) {
    if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]))
        return true;
    // UNC ("\\server\share\...") and device paths ("\\?\...", "\\.\...").
    return path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
           !IsSeparator(path[2]);
}

std::string StripExtendedPrefix(std::string_view path) {
    constexpr std::string_view kPrefix = "\\\\?\\";
    constexpr std::string_view kUnc = "\\\\?\\UNC\\";
    // The UNC form is tested first because it also begins with the plain prefix; the drive case
    // needs at least six characters so path[4] and path[5] exist, and other forms, such as a
    // volume GUID path, come back as given.
    if (path.substr(0, kUnc.size()) == kUnc)
        return "\\\\" + std::string(path.substr(kUnc.size()));
    if (path.size() >= kPrefix.size() + 2 && path.substr(0, kPrefix.size()) == kPrefix &&
        IsAsciiLetter(path[4]) && path[5] == ':')
        return std::string(path.substr(kPrefix.size()));
    return std::string(path);
}

std::string WindowsJournalDirectory(const char* stateDir, const char* localAppData,
                                    const char* userProfile) {
    // An empty string counts as unset at each step, so the first non-empty value wins.
    if (stateDir && *stateDir)
        return stateDir;
    if (localAppData && *localAppData)
        return WithoutTrailingSeparators(localAppData) + "\\kov-udisk\\journals";
    if (userProfile && *userProfile)
        return WithoutTrailingSeparators(userProfile) + "\\AppData\\Local\\kov-udisk\\journals";
    return {};
}

FileFailure FileFailureOfWinError(std::uint32_t code) {
    namespace e = win_error;
    switch (code) {
        case e::kFileNotFound:
        case e::kPathNotFound:
        case e::kInvalidDrive:
            return FileFailure::NotFound;
        case e::kFileExists:
        case e::kAlreadyExists:
            return FileFailure::Exists;
        case e::kAccessDenied:
        case e::kWriteProtect:
            return FileFailure::NotPermitted;
        default:
            return FileFailure::Other;
    }
}

}  // namespace kov
