// Kinds of volume beside the platform's own devices and image files, each serving the targets
// that begin with its prefix (libraries above the engine register theirs at start-up), and,
// where this process may not open devices itself, the disk service that opens them on its
// behalf (the kind without a prefix, which serves every target no other kind takes). The
// engine asks the registry and names no kind.
//
// Kinds are registered at start-up, before any check or drive list runs; registering is not
// meant to race with lookups.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/volume_device.h"

namespace kov {

// What a kind says of one of its targets before anything opens it: enough for a drive record.
struct VolumeFacts {
    std::string label;
    std::string fileSystem;
    std::string vendor, product, revision;
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
    std::uint32_t totalClusters = 0, freeClusters = 0;  // 0 with the rest: no geometry
    std::uint32_t bytesPerSector = 0, sectorsPerCluster = 0;
};

struct VolumeKind {
    using OpenFn = std::unique_ptr<VolumeBackend> (*)(const std::string& target,
                                                      VolumeError* error);

    // What its targets begin with; empty: every target that no kind with a prefix takes.
    std::string prefix;
    OpenFn open = nullptr;
    // The rest serve kinds with a prefix, whose targets are no device or file of the system.
    bool (*isWriteProtected)(const std::string& target) = nullptr;
    StorageStrings (*storageStrings)(const std::string& target) = nullptr;
    std::optional<VolumeFacts> (*describe)(const std::string& target, std::string* error) = nullptr;
    // The name that reaches the same storage later, which a journal keeps and a lock goes by
    // (without what only one run asked of it); null: the target itself.
    std::string (*lastingName)(const std::string& target) = nullptr;
    // Targets of this kind that the environment asks the drive list to show.
    std::vector<std::string> (*listed)() = nullptr;
};

// Adds a kind, or replaces the one with the same prefix.
void RegisterVolumeKind(const VolumeKind& kind);
// Takes the kind with this prefix away again (nothing when there is none).
void UnregisterVolumeKind(const std::string& prefix);
// The kind with a prefix that serves target; nullptr for the system's own devices and files.
const VolumeKind* OwnKindOf(const std::string& target);
// The kind without a prefix (the disk service), nullptr when none is registered.
const VolumeKind* FallbackKind();
// The name a journal keeps for target: its kind's lasting name, or the target itself.
std::string LastingNameOf(const std::string& target);
// Every target the registered kinds list for the drive list, kind after kind.
std::vector<std::string> ListedTargets();

}  // namespace kov
