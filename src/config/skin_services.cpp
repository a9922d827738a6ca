/*
 * Holds the one global engine services pointer, unowned and set and read without locking.
 */
#include "config/skin_services.h"

namespace kov {
namespace {
SkinEngineServices* g_services = nullptr;
}  // namespace

void SetSkinEngineServices(SkinEngineServices* services) {
    g_services = services;
}
SkinEngineServices* GetSkinEngineServices() {
    return g_services;
}

}  // namespace kov
