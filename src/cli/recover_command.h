// Recovery of interrupted checks from their journals, for the command-line checker.
#pragma once

#include <string>

namespace kov {

// kov-udisk-check --recover [TARGET]: puts back every interrupted run whose volume is
// present (TARGET, or where the journal says the volume was). Exit status 0 when every
// journal was applied (or there was none), 2 otherwise.
int RunRecover(const std::string& target, bool json);

// Before a check: notes on stderr the journals waiting for recovery, and answers false with
// *why set when one of them belongs to the volume at devicePath (it must be recovered first).
bool CheckPendingJournals(const std::string& devicePath, std::string* why);

}  // namespace kov
