// Text and paths as the Windows calls take them, on every platform.
#include <gtest/gtest.h>

#include <string>

#include "engine/win_paths.h"
#include "engine/win_volume_parse.h"

namespace kov {
namespace {

TEST(Utf16, RoundTripsEveryPlaneOfUnicode) {
    // ASCII, a Latin accent, the UI's Chinese, and a character outside the BMP.
    const std::string text = "E:\\K\xC3\xA4se\\\xE9\x89\xB4\xE5\xAE\x9A\\\xF0\x9F\x92\xBE.img";
    auto utf16 = Utf8ToUtf16(text);
    ASSERT_TRUE(utf16);
    EXPECT_EQ(*utf16, u"E:\\K\u00E4se\\\u9274\u5B9A\\\U0001F4BE.img");
    EXPECT_EQ(Utf16ToUtf8(*utf16), text);
    EXPECT_EQ(Utf8ToUtf16(""), std::u16string());
}

TEST(Utf16, BytesThatAreNotUtf8NameNothing) {
    const char* cases[] = {
        "\x80",              // a stray continuation byte
        "abc\xE9\x89",       // a sequence cut short at the end
        "\xE9\x89x",         // a sequence cut short by another character
        "\xC0\xAF",          // an overlong "/": the classic way around a path check
        "\xE0\x80\xAF",      // the same in three bytes
        "\xED\xA0\x80",      // a surrogate written as UTF-8
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xFF",
    };
    for (const char* c : cases)
        EXPECT_FALSE(Utf8ToUtf16(c)) << testing::PrintToString(c);
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::u16string lone = {u'A', 0xD800, u'B', 0xDC00};
    EXPECT_EQ(Utf16ToUtf8(lone),
              "A\xEF\xBF\xBD"
              "B\xEF\xBF\xBD");
    const std::u16string highAtEnd = {u'A', 0xDBFF};
    EXPECT_EQ(Utf16ToUtf8(highAtEnd), "A\xEF\xBF\xBD");
}

TEST(WindowsPaths, WhichAreAbsolute) {
    const std::pair<const char*, bool> cases[] = {
        {"C:\\Users\\a", true}, {"c:/x", true},      {"\\\\server\\share\\x", true},
        {"\\\\?\\C:\\x", true}, {"\\\\.\\E:", true}, {"C:", false},
        {"C:x", false},         {"\\x", false},      {"/x", false},
        {"x\\y", false},        {"", false},         {"\\\\\\x", false},
    };
    for (auto [path, absolute] : cases)
        EXPECT_EQ(IsAbsoluteWindowsPath(path), absolute) << path;
}

TEST(WindowsPaths, ExtendedPrefixOfFinalPaths) {
    EXPECT_EQ(StripExtendedPrefix("\\\\?\\C:\\Users\\a"), "C:\\Users\\a");
    EXPECT_EQ(StripExtendedPrefix("\\\\?\\UNC\\server\\share\\x"), "\\\\server\\share\\x");
    EXPECT_EQ(StripExtendedPrefix("C:\\x"), "C:\\x");
    // A volume GUID path has no shorter form: kept as it is.
    EXPECT_EQ(StripExtendedPrefix("\\\\?\\Volume{1234}\\x"), "\\\\?\\Volume{1234}\\x");
}

TEST(WindowsPaths, JournalFolder) {
    EXPECT_EQ(WindowsJournalDirectory("D:\\state", "C:\\Users\\a\\AppData\\Local", nullptr),
              "D:\\state");
    EXPECT_EQ(WindowsJournalDirectory("", "C:\\Users\\a\\AppData\\Local", nullptr),
              "C:\\Users\\a\\AppData\\Local\\kov-udisk\\journals");
    EXPECT_EQ(WindowsJournalDirectory(nullptr, "C:\\Users\\a\\AppData\\Local\\", nullptr),
              "C:\\Users\\a\\AppData\\Local\\kov-udisk\\journals");
    EXPECT_EQ(WindowsJournalDirectory(nullptr, "", "C:\\Users\\a"),
              "C:\\Users\\a\\AppData\\Local\\kov-udisk\\journals");
    EXPECT_EQ(WindowsJournalDirectory(nullptr, nullptr, nullptr), "");
}

TEST(WindowsPaths, FileFailuresOfErrorCodes) {
    namespace e = win_error;
    const std::pair<std::uint32_t, FileFailure> cases[] = {
        {e::kFileNotFound, FileFailure::NotFound},
        {e::kPathNotFound, FileFailure::NotFound},
        {e::kFileExists, FileFailure::Exists},
        {e::kAlreadyExists, FileFailure::Exists},
        {e::kAccessDenied, FileFailure::NotPermitted},
        {e::kWriteProtect, FileFailure::NotPermitted},
        {e::kSharingViolation, FileFailure::Other},
        {e::kDiskFull, FileFailure::Other},
    };
    for (auto [code, failure] : cases)
        EXPECT_EQ(FileFailureOfWinError(code), failure) << code;
}

}  // namespace
}  // namespace kov
