// Module handles: the program file and the libraries it loads, named by opaque numbers, so
// that a module can be written into an image source ("res://<module>/...") and looked up
// again. Folder rules (the base folder, relative image paths) start from the file a module
// was loaded from.
#pragma once

#include <cstdint>
#include <string>

namespace kov {

// Opaque module handle; 0 is none.
using ModuleHandle = std::uintptr_t;

// The running program's module; its file is the executable (/proc/self/exe).
ModuleHandle ProgramModule();

// Gives a module handle to a file, for libraries loaded at run time. The same path gets
// the same handle. An empty path gets 0.
ModuleHandle RegisterModule(const std::string& filePath);

// The file of a module; empty for an unknown handle.
std::string GetModuleFileName(ModuleHandle module);

// The bytes of a module's embedded resource of a type ("PNG") and number; false when the
// module embeds no such resource.
bool LoadModuleResource(ModuleHandle module, const std::string& type, int id, std::string* bytes);

// Qt window layer: where a module's embedded resource of a type ("PNG") and number lives: the Qt
// resource path ":/res/<type>/<id>.<type in lower case>" (":/res/PNG/213.png") for the program's
// own module, whose resources are compiled in; empty for any other module, which embeds none. The
// image sources "res://<module>/<type>/<id>" are resolved with it.
std::string ModuleResourcePath(ModuleHandle module, const std::string& type, int id);

}  // namespace kov
