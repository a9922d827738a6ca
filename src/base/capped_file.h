// Reading a small file whole, with a cap on its size. Files named by outside input (layout
// files, pictures and XML documents of a skin) are read this way, so that a huge file, a
// device or a pipe costs bounded memory and never blocks the reader.
#pragma once

#include <cstddef>
#include <string>

namespace kov {

enum class CappedRead {
    Read,     // *bytes holds the whole file
    Missing,  // nothing at the path (ENOENT, or a folder on the way is not one)
    Refused,  // not a regular file, larger than the cap (also when it grows while read),
              // not readable, or a read failed
};

// Reads the regular file at path, of at most maxBytes bytes, into *bytes. The file is
// opened without following a terminal or waiting for a writer; *bytes is meaningful only
// with CappedRead::Read.
CappedRead ReadCappedFile(const std::string& path, std::size_t maxBytes, std::string* bytes);

}  // namespace kov
