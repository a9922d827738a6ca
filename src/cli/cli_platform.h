// What the checker asks of its system, one file per platform (cli_platform_linux.cpp,
// cli_platform_win.cpp): interrupts, the console, its arguments in UTF-8, the local time, and
// what a target names before any volume is opened.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kov {

// Counts every interrupt (Ctrl-C, and on Linux SIGTERM and SIGHUP) in *counter instead of
// ending the process: the checker ends itself once every sample block is back. On Windows a
// console that closes, a log-off or a shutdown is held until the process exits, for as long
// as the system grants.
void InstallInterruptHandlers(volatile std::sig_atomic_t* counter);
// Output in UTF-8 (a Windows console's code page is a legacy one by default).
void PrepareConsole();
// Whether stream is an interactive terminal (a console on Windows), not a file or a pipe.
bool IsTerminal(std::FILE* stream);
// The command line as UTF-8 strings, argv[0] first.
std::vector<std::string> Utf8Arguments(int argc, char** argv);
// "YYYY-MM-DD HH:MM" in local time; "?" when the time cannot be shown.
std::string LocalTimeText(std::uint64_t secondsSinceEpoch);

// Whether this process may read and write path (a device or an image file; a folder passes,
// it is looked at through its device later). False with *error saying what to do.
bool CanReadWrite(const std::string& path, std::string* error);
bool IsRegularFile(const std::string& path);
// Whether the file system that holds the file at path has no room left for this user's writes.
bool NoRoomBeside(const std::string& path);
// Whether the device named by volume (itself, or the one mounted there) is one this process
// may not open by itself.
bool NeedsDiskAccess(const std::string& volume);
// The device a recovery target names: a device or an image file as it is, a mount point (a
// drive's root on Windows) its device. Nothing is opened. nullopt with *error otherwise.
std::optional<std::string> DeviceOfTarget(const std::string& target, std::string* error);

}  // namespace kov
