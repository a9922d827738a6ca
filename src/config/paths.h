// Path rules of the configuration: the base folder, joining, and lengths counted the way
// the program's limits are stated (in UTF-16 units). Paths are UTF-8 and use "/".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "winapi/module.h"

namespace kov {

// UTF-16 units of a UTF-8 text; a byte that is not valid UTF-8 counts as one unit.
std::size_t Utf16Length(std::string_view utf8);

// The standard joining rule: an absolute path replaces the base, a relative one is
// appended after one "/"; "." and ".." are then resolved by text alone.
std::string JoinPath(const std::string& base, const std::string& path);

// The folder that holds a file ("/a/bin/prog" -> "/a/bin").
std::string FolderOfFile(const std::string& file);

// The folder `depth` levels above the folder of the module's file; empty for an unknown
// module. Depth 1 is the parent of the program's folder.
std::string BaseFolderOf(ModuleHandle module, int depth);

// The depth with which the skin engine library is looked up in the base folder. Set by
// SkinConfig; 0 until then.
void SetLibraryFolderDepth(int depth);
int GetLibraryFolderDepth();

// Whether anything (file, folder, ...) exists at the path.
bool PathExists(const std::string& path);

}  // namespace kov
