// The pictures and the icon embedded in the program, and the image sources that name them
// (base/resource_source.h). Only the program's own module holds pictures: a source naming
// any other module, an unknown type or an unknown id finds nothing.
#pragma once

#include <string>

#include "winapi/bitmap.h"
#include "winapi/module.h"

namespace kov {

// "res://%d/%s/%d" with the module handle, the type and the id.
std::string ImageSource(ModuleHandle module, int id, const char* type = "PNG");

// Makes the embedded resources reachable; every function below calls it. Idempotent.
void InitProgramResources();

// The PNG picture id of module; a null image when there is none.
Bitmap LoadResourcePng(ModuleHandle module, int id);
// A picture by image source: a resource address as above, or a PNG file path.
Bitmap LoadImageSource(const std::string& source);

// The drawing of the program icon (resource 128, drawn at 16 to 256 pixels) for a size:
// the one of that size, else the smallest larger one scaled down, else the largest. Null
// for another icon id.
Bitmap LoadIconImage(int iconId, int size);
// Gives the application the program icon, so that every window shows it. Answers false
// while there is no application object to give it to yet.
bool ApplyProgramIcon();

}  // namespace kov
