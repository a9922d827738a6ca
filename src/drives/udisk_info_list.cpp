// The drive list's records, whatever the platform: lookups and display names. The scan that
// fills it is udisk_info_list_linux.cpp or udisk_info_list_win.cpp.
#include "drives/udisk_info_list.h"

#include <algorithm>

namespace kov {

namespace {

// Only ASCII A–Z are folded; other bytes, UTF-8 included, compare as they are.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    // The size test comes first, so std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

}  // namespace

UDiskInfoList::UDiskInfoList(SourceProvider sources) : m_sources(std::move(sources)) {}

UDiskInfoList& UDiskInfoList::Instance() {
    // The function-local static is built on first call; the language makes that start thread-safe.
    static UDiskInfoList list;
    return list;
}

const UDiskInfo* UDiskInfoList::GetAt(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_drives[static_cast<std::size_t>(index)].get();
}

const UDiskInfo* UDiskInfoList::FindByLetter(char letter) const {
    for (const auto& drive : m_drives) {
        if (drive->letter == letter)
            return drive.get();
    }
    return nullptr;
}

const UDiskInfo* UDiskInfoList::FindByRoot(const std::string& root) const {
    for (const auto& drive : m_drives) {
        if (EqualsIgnoringCase(drive->root, root))
            return drive.get();
    }
    return nullptr;
}

bool UDiskInfoList::AddDescribed(char letter, std::optional<UDiskInfo> info) {
    // A record whose root is listed already, compared ignoring ASCII case, is refused, so one
    // volume is never listed twice.
    if (!info || info->fileSystem.empty() || FindByRoot(info->root) != nullptr)
        return false;
    info->letter = letter;
    m_drives.push_back(std::make_unique<UDiskInfo>(std::move(*info)));
    return true;
}

std::string DriveDisplayName(const UDiskInfo& info) {
    std::string name{info.letter, ':'};
    if (!info.vendor.empty() || !info.product.empty())
        name += "[" + info.vendor + info.product + "]";
    return name;
}

void UDiskInfoList::StartRescan() {
    // The record of the drive under check is moved out before the clear and put back as the only
    // entry, so the pointer to it stays valid while the check runs.
    std::unique_ptr<UDiskInfo> kept;
    if (m_checkingLetter != 0) {
        for (auto& drive : m_drives) {
            if (drive->letter == m_checkingLetter) {
                kept = std::move(drive);
                break;
            }
        }
    }
    m_drives.clear();
    if (kept)
        m_drives.push_back(std::move(kept));
}

void UDiskInfoList::EndCheck() {
    const char letter = m_checkingLetter;
    m_checkingLetter = 0;
    // A rescan runs only when the checked drive's letter has dropped out of the list during the
    // check.
    if (letter != 0 && !FindByLetter(letter))
        Rescan();
}

void UDiskInfoList::FinishRescan(bool checkedPresent) {
    // Erasing the checked drive's record when the rescan did not find it means it was pulled.
    if (m_checkingLetter != 0 && !checkedPresent) {
        m_drives.erase(std::remove_if(m_drives.begin(), m_drives.end(),
                                      [this](const std::unique_ptr<UDiskInfo>& d) {
                                          return d->letter == m_checkingLetter;
                                      }),
                       m_drives.end());
    }
    auto others = m_drives.begin();
    // The kept record, if still there, is first and is skipped so the sort leaves it in front.
    if (others != m_drives.end() && m_checkingLetter != 0 && (*others)->letter == m_checkingLetter)
        ++others;
    // stable_sort orders the others by letter, keeping equal letters in scan order.
    std::stable_sort(others, m_drives.end(),
                     [](const std::unique_ptr<UDiskInfo>& a, const std::unique_ptr<UDiskInfo>& b) {
                         return a->letter < b->letter;
                     });
}

}  // namespace kov
