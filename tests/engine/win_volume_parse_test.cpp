// What the Windows volume backend decides, on every platform: drive targets, the storage
// descriptor as devices return it, sector alignment, and Windows error codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/win_volume_parse.h"

namespace kov {
namespace {

struct TargetCase {
    const char* target;
    char letter;
};

TEST(DriveLetterOfTarget, NamesADriveOnlyInItsVolumeForms) {
    const TargetCase cases[] = {
        {"E:", 'E'},
        {"e:", 'E'},
        {"E:\\", 'E'},
        {"z:/", 'Z'},
        {"\\\\.\\E:", 'E'},
        {"\\\\?\\f:", 'F'},
        {"//./E:", 'E'},
        {"\\\\.\\E:\\", 'E'},
        {"\\\\?\\e:/", 'E'},
        {"//./E:/", 'E'},
        {"\\/.\\E:", 'E'},
        {"\\\\.\\E:\\image.img", 0},
        {"\\\\.\\E:\\\\", 0},
        {"\\\\.\\E:x", 0},
        {"\\\\.\\\\E:", 0},
        {"\\\\.E:", 0},
        {"E:\\image.img", 0},
        {"E:image.img", 0},
        {"E", 0},
        {":", 0},
        {"", 0},
        {"1:", 0},
        {"\\\\.\\E", 0},
        {"\\\\.\\PhysicalDrive1", 0},
        {"/dev/sdb1", 0},
        {"sim:sound", 0},
        {"EE:", 0},
        {"E:\\\\", 0},
    };
    for (const TargetCase& c : cases)
        EXPECT_EQ(DriveLetterOfTarget(c.target), c.letter) << c.target;
}

TEST(DriveLetterOfTarget, DevicePathAndRootOfALetter) {
    EXPECT_EQ(VolumeDevicePath('e'), "\\\\.\\E:");
    EXPECT_EQ(DriveRootPath('e'), "E:\\");
    // The paths made from a letter name the same drive again.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        EXPECT_EQ(DriveLetterOfTarget(VolumeDevicePath(letter)), letter);
        EXPECT_EQ(DriveLetterOfTarget(DriveRootPath(letter)), letter);
    }
}

// A STORAGE_DEVICE_DESCRIPTOR as a USB stick returns it: the fixed head (offsets at 12, 16,
// 20), then the strings the offsets point at, padded as the device pads them.
std::vector<unsigned char> Descriptor(std::uint32_t vendorAt, std::uint32_t productAt,
                                      std::uint32_t revisionAt, const std::string& strings,
                                      std::size_t stringsAt = 40) {
    std::vector<unsigned char> d(stringsAt + strings.size(), 0);
    auto put = [&d](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put(0, 1);                                     // Version
    put(4, static_cast<std::uint32_t>(d.size()));  // Size
    put(12, vendorAt);
    put(16, productAt);
    put(20, revisionAt);
    std::memcpy(d.data() + stringsAt, strings.data(), strings.size());
    return d;
}

TEST(ParseStorageDescriptor, TakesEachStringAtItsOffset) {
    // Vendor: seven letters, a space and a NUL; product: two words padded with four spaces.
    const std::string strings =
        std::string("SanDisk \0", 9) + "Cruzer Blade    " + std::string("1.26\0", 5);
    auto d = Descriptor(40, 49, 65, strings);
    StorageStrings s = ParseStorageDescriptor(d.data(), d.size());
    EXPECT_EQ(s.vendor, "SanDisk ");
    EXPECT_EQ(s.product, "Cruzer Blade");
    EXPECT_EQ(s.revision, "1.26");
}

TEST(ParseStorageDescriptor, OffsetsThatPointAtNoString) {
    const std::string strings = std::string("Kingston\0DataTraveler\0", 22);
    struct Case {
        const char* name;
        std::uint32_t vendorAt, productAt, revisionAt;
        std::size_t returned;  // 0: the whole descriptor
        StorageStrings expect;
    };
    const std::size_t whole = 40 + strings.size();
    const Case cases[] = {
        {"ZeroMeansNone", 0, 49, 0, 0, {"", "DataTraveler", ""}},
        {"PastTheReturnedBytes", 40, 49, 5000, 0, {"Kingston", "DataTraveler", ""}},
        {"AtTheEndOfTheReturnedBytes",
         40,
         static_cast<std::uint32_t>(whole),
         0,
         0,
         {"Kingston", "", ""}},
        // The request returned less than the buffer holds: the product's end is not in it.
        {"CutByTheReturnedLength", 40, 49, 0, 55, {"Kingston", "", ""}},
        // Too short to hold the offsets at all.
        {"NoRoomForTheOffsets", 40, 49, 0, 14, {"", "", ""}},
        {"OffsetsBeyondAShortAnswer", 40, 49, 40, 22, {"", "", ""}},
    };
    for (const Case& c : cases) {
        auto d = Descriptor(c.vendorAt, c.productAt, c.revisionAt, strings);
        StorageStrings s = ParseStorageDescriptor(d.data(), c.returned ? c.returned : d.size());
        EXPECT_EQ(s.vendor, c.expect.vendor) << c.name;
        EXPECT_EQ(s.product, c.expect.product) << c.name;
        EXPECT_EQ(s.revision, c.expect.revision) << c.name;
    }
    EXPECT_EQ(ParseStorageDescriptor(nullptr, 100).vendor, "");
}

TEST(ParseStorageDescriptor, AStringThatFillsTheBufferIsEmpty) {
    // A device that returns a whole 1000-byte buffer with no end after the vendor's offset.
    std::string strings(kStorageDescriptorBuffer - 40, 'A');
    auto d = Descriptor(40, 0, 0, strings);
    ASSERT_EQ(d.size(), kStorageDescriptorBuffer);
    EXPECT_EQ(ParseStorageDescriptor(d.data(), d.size()).vendor, "");
}

TEST(VolumeAlignment, SectorSizesAndNonsense) {
    const std::pair<std::uint32_t, std::size_t> cases[] = {
        {512, 512},
        {4096, 4096},
        {2048, 2048},
        {65536, 65536},
        // A device that reports no or an odd sector size still gets an alignment every real
        // sector size divides.
        {0, 4096},
        {256, 4096},
        {520, 4096},
        {131072, 4096},
        {0xFFFFFFFF, 4096},
    };
    for (auto [sector, alignment] : cases)
        EXPECT_EQ(VolumeAlignment(sector), alignment) << sector;
}

TEST(WinErrors, WhatEachCodeMeansToACheck) {
    namespace e = win_error;
    const std::pair<std::uint32_t, WinErrorKind> cases[] = {
        {e::kFileNotFound, WinErrorKind::Missing},
        {e::kPathNotFound, WinErrorKind::Missing},
        {e::kInvalidDrive, WinErrorKind::Missing},
        {e::kNotReady, WinErrorKind::NoMedium},
        {e::kAccessDenied, WinErrorKind::AccessDenied},
        {e::kSharingViolation, WinErrorKind::InUse},
        {e::kLockViolation, WinErrorKind::InUse},
        {e::kWriteProtect, WinErrorKind::WriteProtected},
        {e::kDeviceNotConnected, WinErrorKind::Gone},
        {e::kNoSuchDevice, WinErrorKind::Gone},
        {e::kMediaChanged, WinErrorKind::Gone},
        {e::kCrc, WinErrorKind::DeviceError},
        {e::kIoDevice, WinErrorKind::DeviceError},
        {e::kInvalidParameter, WinErrorKind::Other},
        {12345, WinErrorKind::Other},
    };
    for (auto [code, kind] : cases)
        EXPECT_EQ(ClassifyWinError(code), kind) << code;
}

TEST(WinErrors, TextsSayWhatHappenedAndWhatToDo) {
    EXPECT_EQ(WinErrorText(5), "access is denied (Windows error 5)");
    EXPECT_EQ(WinErrorText(4242), "Windows error 4242");

    // A drive opened without administrator rights: the text says how to get them.
    const std::string denied = OpenFailureText("\\\\.\\E:", win_error::kAccessDenied);
    EXPECT_EQ(denied.rfind("cannot open \\\\.\\E:: access is denied (Windows error 5)", 0), 0u)
        << denied;
    EXPECT_NE(denied.find("administrator console"), std::string::npos) << denied;
    // An image file the user may not open: no administrator advice, the file is the user's.
    EXPECT_EQ(OpenFailureText("C:\\v.img", win_error::kAccessDenied),
              "cannot open C:\\v.img: access is denied (Windows error 5)");
    EXPECT_EQ(OpenFailureText("\\\\.\\F:", win_error::kNotReady),
              "cannot open \\\\.\\F:: there is no medium in the drive (Windows error 21)");

    // The lock of a volume with files open is refused with "access denied": that is "in use".
    for (std::uint32_t code :
         {win_error::kAccessDenied, win_error::kSharingViolation, win_error::kLockViolation}) {
        EXPECT_EQ(LockFailureText("\\\\.\\E:", code),
                  "\\\\.\\E: is in use: another program has a file or folder on it open")
            << code;
    }
    EXPECT_EQ(LockFailureText("\\\\.\\E:", win_error::kDeviceNotConnected),
              "cannot lock \\\\.\\E:: the device is not connected (Windows error 1167)");
}

TEST(WinErrors, WriteProtection) {
    // Only ERROR_WRITE_PROTECT says so: a failed request for another reason is no answer.
    EXPECT_TRUE(IsWriteProtectedAnswer(false, win_error::kWriteProtect));
    EXPECT_FALSE(IsWriteProtectedAnswer(true, win_error::kWriteProtect));
    EXPECT_FALSE(IsWriteProtectedAnswer(false, win_error::kInvalidParameter));
    EXPECT_FALSE(IsWriteProtectedAnswer(false, win_error::kAccessDenied));
    EXPECT_FALSE(IsWriteProtectedAnswer(true, 0));

    EXPECT_TRUE(ImageOpenMeansWriteProtected(win_error::kAccessDenied));
    EXPECT_TRUE(ImageOpenMeansWriteProtected(win_error::kWriteProtect));
    EXPECT_FALSE(ImageOpenMeansWriteProtected(win_error::kSharingViolation));
    EXPECT_FALSE(ImageOpenMeansWriteProtected(win_error::kFileNotFound));
}

}  // namespace
}  // namespace kov
