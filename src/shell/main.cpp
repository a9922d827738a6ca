// kov-udisk: tells whether a USB flash drive really holds the capacity it reports.
#include "platform/win_types.h"
#include "shell/app_entry.h"

int main(int argc, char** argv) {
    (void)argc;
    return kov::ProcessEntry(argv[0], kov::SW_SHOWDEFAULT);
}
