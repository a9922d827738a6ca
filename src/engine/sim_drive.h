// Simulated drives as volumes: the backend of a "sim:" path, with the faults and latency its
// description asks for, and the simulated drives the environment names. The description and
// its address model are sim_model.h; the cells behind it are sim_store.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sim_model.h"
#include "engine/sim_store.h"
#include "engine/volume_device.h"

namespace kov {

// The volume backend of a "sim:" path, with fault injection and latency.
std::unique_ptr<VolumeBackend> OpenSimulatedVolume(const std::string& volumePath,
                                                   std::string* error);
bool IsSimulatedPath(const std::string& volumePath);
// The same drive without its injected faults (fail_read, fail_write, vanish, kill_at, hold_at,
// hold): the drive as it is when plugged in again, which is what a recovery journal must name.
std::string WithoutInjectedFaults(const std::string& volumePath);
// The "sim:" paths named by KOV_UDISK_SIMULATE, in order.
std::vector<std::string> SimulatedDrivesFromEnvironment();

}  // namespace kov
