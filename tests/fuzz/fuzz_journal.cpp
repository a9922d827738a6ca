// A journal file is outside input by the time it is read back: a crash, a full disk or a
// person may have cut or edited it. Whatever its bytes, loading answers a journal that holds
// together or a refusal; it never puts back a block of the wrong size or more records than
// the run planned.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/journal.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kov::fuzz::WriteInput("run.journal", data, size);
    std::string error;
    kov::JournalState state{};
    const auto journal = kov::LoadJournal(path, &error, &state);
    if (journal) {
        if (state != kov::JournalState::Usable) std::abort();
        if (journal->blockSize == 0) std::abort();
        if (journal->records.size() > journal->sampleCount) std::abort();
        for (const kov::JournalRecord& r : journal->records)
            if (r.original.size() != journal->blockSize) std::abort();
    } else if (error.empty()) {
        std::abort();  // a refusal always says why
    }
    return 0;
}
