// Finding and loading the skin engine library, and the program's access to the loaded one.
//
// The library is the file kSkinEngineFileName in the base folder (the folder above bin/):
// "vantle.dll" on Windows, and on Linux "libvantle.so", the shared-library name of the engine
// "Vantle.DLL". It is loaded
// the platform's way (skin_library.h), its entry points GetVantle, GetVantle2 and GetVantle3
// are resolved, the window layer is bound to it (SkinEngine::BindHost) and its services are
// announced to configuration and start-up (SetSkinEngineServices). Once loaded it stays
// loaded: its window objects live in the program's windows until the process ends.
//
// Without the library (missing, unloadable, or without GetVantle) nothing is loaded, every
// accessor answers null and the program runs with plain windows.
#pragma once

#include <string>

#include "skin/skin_engine.h"
#include "winapi/win_types.h"

namespace kov {

// The platform's name of the file (skin_library_*.cpp).
extern const char* const kSkinEngineFileName;

struct SkinEngineLibrary {
    std::string file;                          // full path of the loaded library
    SkinEngine* engine = nullptr;              // GetVantle, never null here
    RichTextFactory* richText = nullptr;       // GetVantle2, may be null
    SkinMessageBoxes* messageBoxes = nullptr;  // GetVantle3, may be null
};

// Loads the library of the base folder and makes it the process's engine. Null, and the
// process's engine unchanged, when it is absent or refused. Loading the same file again
// answers the library already loaded.
const SkinEngineLibrary* LoadSkinEngine(const std::string& baseFolder);

// Start-up's step: loads the library from the base folder of the program at the depth
// SkinConfig set (GetLibraryFolderDepth, 1 when unset), once per process. Null without it.
const SkinEngineLibrary* LoadProgramSkinEngine();

// Makes a loaded library the process's engine, or none (null): the tests' switch between
// skinned and plain windows.
void UseSkinEngine(const SkinEngineLibrary* library);

// The process's engine and its factories; null without the library.
const SkinEngineLibrary* CurrentSkinEngineLibrary();
SkinEngine* GetSkinEngine();
RichTextFactory* GetRichTextFactory();

// The program's message box: the engine's skinned one, or without it the window layer's
// plain one (text without markup), so that no failure passes unseen. Answers the button.
int ShowSkinMessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                       UINT flags);

}  // namespace kov
