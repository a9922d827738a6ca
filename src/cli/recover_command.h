// Recovery of interrupted checks from their journals, for the command-line checker.
#pragma once

#include <csignal>
#include <string>

namespace kov {

// kov-udisk-check --recover [TARGET]: puts back every interrupted run whose volume is
// present (TARGET, or where the journal says the volume was). Journals of checks that are
// still running are skipped. Exit status 0 when every journal was applied (or there was
// none to apply), 2 otherwise. When *interrupted turns non-zero, the journals not yet begun
// are left for later and the status is 2.
int RunRecover(const std::string& target, bool json,
               const volatile std::sig_atomic_t* interrupted = nullptr);

// Before a check: notes on stderr the journals waiting for recovery, and answers false with
// *why set when one of them belongs to the volume at devicePath (it must be recovered first).
bool CheckPendingJournals(const std::string& devicePath, std::string* why);

}  // namespace kov
