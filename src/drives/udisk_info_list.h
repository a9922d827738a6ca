// The process-wide list of removable drives: rebuilt at start and whenever a volume arrives or
// goes, read by the pages to offer drives, to start a check and to show results.
//
// The list is touched on one thread only (the UI thread). While a check runs, its drive's
// record stays in the list unchanged and first: a rescan neither queries it again nor lets a
// replugged drive with its letter back in before the check has ended.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drives/drive_letters.h"
#include "drives/udisk_info.h"

namespace kov {

// Where a rescan looks: the platform's own (removable_linux.h, drive_sources_win.h).
struct DriveSources;

class UDiskInfoList {
public:
    using SourceProvider = std::function<DriveSources()>;

    // Looks at the live system, with the environment read again at every rescan.
    UDiskInfoList();
    // Looks where sources says (asked again at every rescan).
    explicit UDiskInfoList(SourceProvider sources);
    UDiskInfoList(const UDiskInfoList&) = delete;
    UDiskInfoList& operator=(const UDiskInfoList&) = delete;

    // The single list of the process, created on first use.
    static UDiskInfoList& Instance();

    // Rebuilds the list: the record of the drive under check first (when it is still there),
    // then every other removable drive with a readable mounted file system in letter order.
    void Rescan();

    int GetCount() const { return static_cast<int>(m_drives.size()); }
    // The record at index, nullptr when index is negative or not below the count. Records
    // live until the next rescan, the one under check for as long as its check runs.
    const UDiskInfo* GetAt(int index) const;
    const UDiskInfo* FindByLetter(char letter) const;
    // The record whose root equals root ignoring ASCII case (drive roots are compared the way
    // users type them; two mount points that differ only in case count as one).
    const UDiskInfo* FindByRoot(const std::string& root) const;

    // Queries the volume mounted at root (or the simulated drive whose "sim:" path root is)
    // and appends its record under letter. False, with nothing appended, when root is already
    // listed or holds no readable mounted file system.
    bool AddDrive(char letter, const std::string& root);

    // Letter of the drive under check; 0 when no check runs. Set by the checking page.
    char m_checkingLetter = 0;
    // The check has ended (the checking page calls this instead of clearing the letter). A
    // drive under check that went and came back while it ran, as a volume unmounted for the
    // check and mounted again at its end does, was not described then: the list is rebuilt
    // now, or it would stay out of the list until the next drive event.
    void EndCheck();

private:
    // Appends a described volume under letter; false when there is none, it has no readable
    // file system, or its root is listed already.
    bool AddDescribed(char letter, std::optional<UDiskInfo> info);
    // The start of every rescan: only the record of the drive under check stays, first.
    void StartRescan();
    // The end of every rescan: the record of a drive under check that was pulled goes, and
    // the others follow it in letter order.
    void FinishRescan(bool checkedPresent);

    SourceProvider m_sources;
    std::vector<std::unique_ptr<UDiskInfo>> m_drives;
    DriveLetterSlots m_slots;
};

// How the pages name a drive: "E:[VendorProduct]", or "E:" when the device gives neither.
std::string DriveDisplayName(const UDiskInfo& info);

}  // namespace kov
