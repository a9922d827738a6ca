// The library's three entry points.
#include "skin/engine/engine.h"

#if defined(_WIN32)
// Exports the entry points from the DLL; extern "C" keeps their names unmangled so a loader can
// find them by name.
#define VANTLE_EXPORT __declspec(dllexport)
#else
// Default visibility keeps them exported when the build hides other symbols.
#define VANTLE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

VANTLE_EXPORT kov::SkinEngine* GetVantle() {
    return &kov::vantle::TheEngine();
}

VANTLE_EXPORT kov::RichTextFactory* GetVantle2() {
    return kov::vantle::TheEngine().RichTexts();
}

VANTLE_EXPORT kov::SkinMessageBoxes* GetVantle3() {
    return kov::vantle::TheEngine().MessageBoxProvider();
}

}  // extern "C"
