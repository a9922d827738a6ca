/*
 * Keeps every registered volume kind in one process-wide list, in registration order, and answers
 * each lookup from it. A target goes to the first kind whose non-empty prefix it begins with, and
 * the kind with an empty prefix is the fallback. The lasting-name and listed-target queries walk
 * the same list.
 */
#include "engine/volume_kinds.h"

#include <algorithm>

namespace kov {

namespace {

// Pointers handed out by OwnKindOf and FallbackKind point into this vector, so they stay valid
// only until the next register or unregister.
std::vector<VolumeKind>& Kinds() {
    static std::vector<VolumeKind> kinds;
    return kinds;
}

}  // namespace

void RegisterVolumeKind(const VolumeKind& kind) {
    // Removing first keeps each prefix in the list at most once; the new kind then goes to the
    // end, after those registered earlier.
    UnregisterVolumeKind(kind.prefix);
    Kinds().push_back(kind);
}

void UnregisterVolumeKind(const std::string& prefix) {
    auto& kinds = Kinds();
    kinds.erase(std::remove_if(kinds.begin(), kinds.end(),
                               [&](const VolumeKind& k) { return k.prefix == prefix; }),
                kinds.end());
}

const VolumeKind* OwnKindOf(const std::string& target) {
    for (const VolumeKind& k : Kinds())
        if (!k.prefix.empty() && target.starts_with(k.prefix))
            return &k;
    return nullptr;
}

const VolumeKind* FallbackKind() {
    for (const VolumeKind& k : Kinds())
        if (k.prefix.empty())
            return &k;
    return nullptr;
}

std::string LastingNameOf(const std::string& target) {
    const VolumeKind* kind = OwnKindOf(target);
    return kind && kind->lastingName ? kind->lastingName(target) : target;
}

std::vector<std::string> ListedTargets() {
    std::vector<std::string> targets;
    for (const VolumeKind& k : Kinds()) {
        if (!k.listed)
            continue;
        std::vector<std::string> more = k.listed();
        targets.insert(targets.end(), more.begin(), more.end());
    }
    return targets;
}

}  // namespace kov
