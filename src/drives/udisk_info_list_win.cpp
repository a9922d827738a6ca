// The drive list on Windows: the removable drives by their real letters, from the system's
// drive mask, plus the simulated drives of the environment on the lowest free letters.
// What the calls answer is turned into records by win_drive_record.cpp.
#include <windows.h>

#include <algorithm>

#include "drives/drive_sources_win.h"
#include "drives/own_target.h"
#include "drives/udisk_info_list.h"
#include "drives/win_drive_record.h"
#include "engine/volume_device.h"
#include "engine/volume_kinds.h"
#include "engine/win_paths.h"
#include "engine/win_volume_parse.h"
#include "engine/win_wide.h"

namespace kov {

namespace {

bool IsRemovable(char letter) {
    const std::wstring root = Wide(DriveRootPath(letter)).value_or(std::wstring());
    return ::GetDriveTypeW(root.c_str()) == DRIVE_REMOVABLE;
}

}  // namespace

UDiskInfoList::UDiskInfoList() : UDiskInfoList(&DriveSources::FromEnvironment) {}

DriveSources DriveSources::FromEnvironment() {
    DriveSources sources;
    sources.simulated = ListedTargets();
    return sources;
}

void UDiskInfoList::Rescan() {
    // 1. Only the record of the drive under check survives, and goes first.
    StartRescan();

    // 2. Every removable drive of the mask, then the simulated ones on free letters. The
    // drive under check is never queried while its check runs.
    const DWORD mask = ::GetLogicalDrives();
    bool checkedPresent = false;
    for (char letter : LettersOfDriveMask(mask)) {
        if (!IsRemovable(letter))
            continue;
        if (letter == m_checkingLetter) {
            checkedPresent = true;
            continue;
        }
        AddDrive(letter, DriveRootPath(letter));
    }
    const std::vector<std::string> simulated = m_sources().simulated;
    const std::vector<char> free = FreeLettersForSimulatedDrives(mask, simulated.size());
    for (std::size_t i = 0; i < free.size(); ++i) {
        if (free[i] == m_checkingLetter) {
            checkedPresent = true;
            continue;
        }
        AddDrive(free[i], simulated[i]);
    }

    // 3. The drive under check was pulled: its record goes.
    FinishRescan(checkedPresent);
}

bool UDiskInfoList::AddDrive(char letter, const std::string& root) {
    if (root.empty() || FindByRoot(root) != nullptr)
        return false;
    std::optional<UDiskInfo> info;
    if (IsOwnTarget(root)) {
        info = DescribeOwnTarget(root, nullptr);
        if (!info || info->fileSystem.empty())
            return false;
    } else {
        const char driveLetter = DriveLetterOfTarget(root);
        if (driveLetter == 0)
            return false;
        std::uint32_t code = 0;
        info = WinDriveRecord(QueryDriveFacts(driveLetter, &code), true);
        if (!info)
            return false;
        StorageStrings strings = QueryStorageStrings(info->device);
        info->vendor = strings.vendor;
        info->product = strings.product;
        info->revision = strings.revision;
    }
    info->letter = letter;
    info->root = root;
    m_drives.push_back(std::make_unique<UDiskInfo>(std::move(*info)));
    return true;
}

}  // namespace kov
