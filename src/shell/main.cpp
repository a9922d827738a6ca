// kov-udisk: tells whether a USB flash drive really holds the capacity it reports.
#include "drives/disk_service.h"
#include "shell/app_entry.h"
#include "winapi/win_types.h"

int main(int argc, char** argv) {
    (void)argc;
    // A desktop user's program reaches drives through the system's disk service, before the
    // first drive list is made.
    kov::SetUpDiskAccess();
    return kov::ProcessEntry(argv[0], kov::SW_SHOWDEFAULT);
}
