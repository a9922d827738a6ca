// Simulated drives are described by text from the command line and the environment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/sim_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto model = kov::SimModel::Parse(text, &error);
    if (!model) {
        if (error.empty())
            std::abort();  // a refusal always says why
        return 0;
    }
    if (model->reported == 0 || model->real > model->reported)
        std::abort();
    // Mapping addresses at the edges of the drive never lands outside its real cells.
    for (std::uint64_t at :
         {std::uint64_t{0}, model->reported - 1, model->reported / 2, model->real, model->module}) {
        std::uint64_t cell = 0;
        if (model->Map(at, &cell) && cell >= model->PhysicalSize())
            std::abort();
    }
    (void)kov::WithoutInjectedFaults(std::string(kov::kSimPrefix) + text);
    return 0;
}
