// Every test program serves "sim:" targets, as the checker and the desktop program do from
// their start.
#include "sim/sim_drive.h"

namespace {

const bool g_simulatedDrives = (kov::RegisterSimulatedDrives(), true);

}  // namespace
