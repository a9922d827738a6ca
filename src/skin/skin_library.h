// Opening the skin engine's library file and finding its entry points, the one part of the
// loader (skin_loader.h) that each platform does its own way.
#pragma once

#include <memory>
#include <string>

namespace kov {

// An exported function of a library, to be cast to its real type.
using LibraryFunction = void (*)();

class SkinLibrary {
public:
    // The file stays loaded when the object goes: code of it may still run, and objects it
    // made live in the program's windows.
    virtual ~SkinLibrary() = default;
    // The exported function of that name, or null.
    virtual LibraryFunction Resolve(const char* name) = 0;
};

// Loads exactly that file (never one found along the library search path) with every symbol
// bound at once, so that a library missing one fails here rather than later. Null when the
// file cannot be loaded.
std::unique_ptr<SkinLibrary> OpenSkinLibrary(const std::string& file);

}  // namespace kov
