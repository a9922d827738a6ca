// Putting a volume back from its journal: telling whether a device holds the journal's
// volume as the interrupted run left it, and writing each journaled block back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/journal.h"

namespace kov {

class CUDiskDevice;

// The identity of the volume behind an open device.
bool ReadVolumeIdentity(CUDiskDevice& device, std::uint64_t fileSystemSize,
                        VolumeIdentity* identity);

enum class VolumeMatch { Same, Different, Unreadable };
// Whether the open device holds the journal's volume, as the interrupted run left it: the
// same size and first 64 KiB, and every journaled block holding its own record's original or
// the block written for it, whole or (a write cut off) sector by sector. A drive that repeats
// its addresses shares one cell between samples; the journal shows which (a sample that read
// back another one's block, or the same original in one batch), and a block may then hold
// what any sample of its cell left there. *why says what differs.
VolumeMatch MatchJournalVolume(const Journal& journal, CUDiskDevice& device, std::string* why);

struct RecoveryResult {
    enum Outcome { Recovered, Absent, Refused, Busy, Running, Failed } outcome = Failed;
    std::size_t restored = 0;
    std::size_t failed = 0;
    std::string message;
};
// Puts every journaled block back on the volume at devicePath, newest first, after checking
// that it is the journal's volume; removes the journal when all are back. The journal is
// held meanwhile; one held by a running check is left alone (Running).
RecoveryResult RecoverVolume(const Journal& journal, const std::string& devicePath);

}  // namespace kov
