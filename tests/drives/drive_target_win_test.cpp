// Drive letters as targets on Windows, with the system's own path rules (Wine's in the test
// build) and its own drives: every spelling of a letter meets the rule of the drive list, so
// the fixed disk C: is refused however it is written, and a listed drive is found however it
// is written.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "drives/drive_sources_win.h"
#include "drives/drive_target.h"
#include "drives/udisk_info_list.h"

namespace kov {
namespace {

// Spellings of a drive, '#' standing for its letter.
constexpr const char* kSpellings[] = {
    // Those the checker takes as they are.
    "#:",
    "#:\\",
    "#:/",
    "\\\\.\\#:",
    "\\\\.\\#:\\",
    "\\\\?\\#:",
    "\\\\?\\#:\\",
    "//./#:",
    "//./#:/",
    // Those Windows resolves to one of them before it opens a path.
    "#:\\\\",
    "#:\\.",
    "#:\\x\\..",
    "#:/x/../",
    "\\\\.\\\\#:",
    "\\\\.\\#:\\\\",
    "\\\\.\\#:.",
};

std::string Spell(const char* spelling, char letter) {
    std::string text = spelling;
    text[text.find('#')] = letter;
    return text;
}

constexpr char kSimulated[] = "sim:reported=64M,product=Spelled";
constexpr char kUnlistedC[] =
    "no removable drive C: is listed (kov-udisk-check --list shows the drives)";

TEST(DriveTarget, EverySpellingOfALetterMeetsTheRuleOfTheDriveList) {
    ASSERT_EQ(::GetDriveTypeW(L"C:\\"), static_cast<UINT>(DRIVE_FIXED))
        << "the rule is shown with the fixed disk C:";
    UDiskInfoList list([] {
        DriveSources sources;
        sources.simulated = {kSimulated};
        return sources;
    });
    list.Rescan();
    const UDiskInfo* simulated = list.FindByRoot(kSimulated);
    ASSERT_NE(simulated, nullptr);
    const char listed = simulated->letter;

    for (const char* spelling : kSpellings) {
        for (const bool lower : {false, true}) {
            const auto letter = [lower](char c) {
                return lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
            };
            const std::string fixed = Spell(spelling, letter('C'));
            std::string error;
            EXPECT_FALSE(ListedDriveOf(list, DriveLetterNamedBy(fixed), &error)) << fixed;
            EXPECT_EQ(error, kUnlistedC) << fixed;

            const std::string found = Spell(spelling, letter(listed));
            const auto drive = ListedDriveOf(list, DriveLetterNamedBy(found), nullptr);
            ASSERT_TRUE(drive) << found;
            EXPECT_EQ(drive->root, kSimulated) << found;
        }
    }
}

TEST(DriveTarget, PathsOnADriveAndOtherTargetsNameNone) {
    for (const char* target :
         {"C:\\image.img", "C:/x/../image.img", "\\\\.\\C:\\image.img", "\\\\?\\C:\\image.img",
          "C:\\x", "image.img", "\\\\.\\PhysicalDrive0", "\\\\server\\share\\", "sim:sound",
          "CC:", "1:", "", "\xC3"}) {
        EXPECT_EQ(DriveLetterNamedBy(target), 0) << target;
    }
}

}  // namespace
}  // namespace kov
