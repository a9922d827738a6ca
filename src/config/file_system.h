// What configuration needs of the platform's file system: the XML
// archive's temporary copy (whether a folder is safe to make a name in, and making the copy
// there), and paths as the platform's file names (UTF-8 on both sides).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kov {

// Whether no other user can move, remove or replace a name this user makes in folder, nor
// turn the folder's path elsewhere. The copy is made there and then loaded again by its name.
bool OthersCannotReplaceNamesIn(const std::string& folder);

enum class TempFileResult { Written, NameTaken, Failed };
// Makes the file afresh and only by this process (never through a link, never an existing
// one), readable by the user alone, and writes bytes into it. NameTaken: something is there
// already; Failed: anything else (a file that was made is removed again).
TempFileResult WriteNewPrivateFile(const std::string& path,
                                   const std::vector<unsigned char>& bytes);

// Removes a file made by WriteNewPrivateFile.
void RemoveTempFile(const std::string& path);

// The file system's path of a UTF-8 path, and back: never through a narrow code page, so
// that every name survives on Windows too.
std::filesystem::path ToFsPath(const std::string& utf8);
std::string FromFsPath(const std::filesystem::path& path);

}  // namespace kov
