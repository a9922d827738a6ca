// Simulated drives as volumes: the backend of a "sim:" path, with the faults and latency its
// description asks for, plugged into the engine as the volume kind of the prefix "sim:"
// (volume_kinds.h), with the record the drive list shows and the drives the environment names.
// The description and its address model are sim_model.h; the cells behind it are sim_store.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/volume_device.h"
#include "sim/sim_model.h"
#include "sim/sim_store.h"

namespace kov {

// Makes "sim:" targets a volume kind of the engine; a program that offers simulated drives
// calls it once at start-up. Calling it again changes nothing.
void RegisterSimulatedDrives();

// The same drive without its injected faults (fail_read, fail_write, vanish, kill_at, hold_at,
// hold): the drive as it is when plugged in again, which is what a recovery journal must name.
std::string WithoutInjectedFaults(const std::string& volumePath);

}  // namespace kov
