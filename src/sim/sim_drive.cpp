/*
 * Turns a "sim:" volume path into an engine volume backend over a SimStore, and registers the
 * "sim:" volume kind with the engine. Each read or write first passes Admit, which applies the
 * description's kill and hold moments, latency, pulled-drive and one-off failures and the device
 * bounds, and only then lets the store serve the request. Kill and hold moments count requests per
 * backing file across the whole process. The one-off failures and vanish count per opened backend.
 * The other answers of the registered kind each parse the target again: write protection, device
 * strings, the drive-list record, the fault-free lasting name and the drives the environment
 * lists.
 */
#include "sim/sim_drive.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/volume_kinds.h"

namespace kov {

namespace {

// Owns the store of one opened drive and keeps its own read, write and request counters, so a
// drive opened again starts its fail_read, fail_write and vanish counts from 1.
class SimulatedVolume : public VolumeBackend {
public:
    explicit SimulatedVolume(std::unique_ptr<SimStore> store) : m_store(std::move(store)) {}

    // Fails only when the description says busy.
    bool Lock() override {
        if (m_store->Model().busy)
            return false;
        m_locked = true;
        return true;
    }
    void Unlock() override { m_locked = false; }

    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override {
        // The read count is raised before Admit, so the first read is number 1 and fail_read=1
        // fails it.
        if (!Admit(++m_reads, m_store->Model().failRead, offset, length))
            return false;
        return m_store->Read(offset, buffer, length);
    }

    bool WriteAt(std::uint64_t offset, const void* buffer, std::size_t length) override {
        // A read-only medium refuses writes before Admit, so a refused write moves neither the
        // write count nor any request count.
        if (m_store->Model().readOnly)
            return false;
        if (!Admit(++m_writes, m_store->Model().failWrite, offset, length))
            return false;
        return m_store->Write(offset, buffer, length);
    }

    // Reports the claimed capacity, not the real cells, as a counterfeit controller does.
    std::uint64_t Size() const override { return m_store->Model().reported; }
    std::size_t Alignment() const override { return kSimSector; }

private:
    // Latency, pulled-out drive, one-off failures and the bounds of the device.
    bool Admit(std::int64_t nth, std::int64_t failAt, std::uint64_t offset, std::size_t length) {
        // Kill and hold come before latency and before any failure, so a test's moment arrives
        // before the N-th request is served. A request that then fails or lies out of bounds has
        // still counted toward every counter.
        const SimModel& m = m_store->Model();
        ++m_requests;
        if (m.killAt || m.holdAt) {
            // The moment a test chose is the drive's N-th request in this process, however
            // often the process opens it.
            const std::int64_t n = CountRequest(m.file.empty() ? m.DefaultFile("") : m.file);
            if (m.killAt && n == m.killAt)
                std::_Exit(kSimKilledExit);
            if (m.holdAt && n == m.holdAt)
                Hold(m.holdFile);
        }
        if (m.latencyUs)
            std::this_thread::sleep_for(std::chrono::microseconds(m.latencyUs));
        // vanish counts reads and writes of this backend together: vanish=3 lets two requests
        // through and fails the third and all after it.
        if (m.vanish && m_requests >= m.vanish)
            return false;
        // failAt is compared with the count of one kind only: fail_read=2 fails the second read
        // alone, and the third read succeeds.
        if (failAt && nth == failAt)
            return false;
        // Written as a subtraction so offset plus length cannot overflow. With reported 1000,
        // offset 900 and length 200, 200 > 100 fails; offset 1000 with length 0 passes.
        return offset <= m.reported && length <= m.reported - offset;
    }

    static std::int64_t CountRequest(const std::string& drive) {
        // Function statics shared by every backend in the process, with the mutex guarding the
        // map; counts are never cleared, so they span reopenings.
        static std::mutex mutex;
        static std::map<std::string, std::int64_t> counts;
        std::lock_guard<std::mutex> lock(mutex);
        return ++counts[drive];
    }

    // Says that the moment has come by creating the file, and waits until it is gone.
    static void Hold(const std::string& file) {
        // The error_code overload keeps a failing existence check from throwing; such a check
        // reports false and ends the wait.
        std::error_code ec;
        { std::ofstream(file, std::ios::out | std::ios::trunc) << "held\n"; }
        while (std::filesystem::exists(file, ec))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::unique_ptr<SimStore> m_store;
    bool m_locked = false;
    std::int64_t m_reads = 0, m_writes = 0, m_requests = 0;
};

}  // namespace

static bool IsSimulatedPath(const std::string& volumePath) {
    return volumePath.starts_with(kSimPrefix);
}

// Keys are compared on the text before '=', so flags such as ro or busy and settings such as file
// stay, and only the six fault keys go. For example, "sim:reported=8G,fail_read=3,label=A" becomes
// "sim:reported=8G,label=A". A preset name passes unchanged.
std::string WithoutInjectedFaults(const std::string& volumePath) {
    if (!IsSimulatedPath(volumePath))
        return volumePath;
    std::string kept;
    std::stringstream items(volumePath.substr(std::strlen(kSimPrefix)));
    std::string item;
    while (std::getline(items, item, ',')) {
        const std::string key = item.substr(0, item.find('='));
        if (key == "fail_read" || key == "fail_write" || key == "vanish" || key == "kill_at" ||
            key == "hold_at" || key == "hold")
            continue;
        if (!kept.empty())
            kept += ',';
        kept += item;
    }
    return std::string(kSimPrefix) + kept;
}

// Both a description that does not parse and a store that cannot open end here, with the reason
// reported as an Other error; error may be null.
static std::unique_ptr<VolumeBackend> OpenSimulatedVolume(const std::string& volumePath,
                                                          VolumeError* error) {
    std::string why;
    auto model = SimModel::Parse(volumePath.substr(std::strlen(kSimPrefix)), &why);
    std::unique_ptr<SimStore> store = model ? SimStore::Open(*model, &why) : nullptr;
    if (!store) {
        if (error)
            *error = VolumeError{VolumeError::Kind::Other, why};
        return nullptr;
    }
    return std::make_unique<SimulatedVolume>(std::move(store));
}

namespace {

std::optional<SimModel> ModelOf(const std::string& target, std::string* error) {
    return SimModel::Parse(target.substr(std::strlen(kSimPrefix)), error);
}

// What the drive list shows of a simulated drive: the size, label and device strings of its
// description, and the geometry of a FAT32 stick (512-byte sectors, 32 KiB clusters, 4 KiB on
// small drives).
std::optional<VolumeFacts> DescribeSimulated(const std::string& target, std::string* error) {
    auto model = ModelOf(target, error);
    if (!model)
        return std::nullopt;
    VolumeFacts facts;
    facts.label = model->label;
    facts.fileSystem = "vfat";
    facts.vendor = model->vendor;
    facts.product = model->product;
    facts.revision = kSimRevision;
    facts.totalBytes = model->reported;
    // Drives of 256 MiB and more get 32 KiB clusters: 8G gives 262144 clusters of 64 sectors,
    // while 100 MiB gets 4 KiB clusters, 25600 of them.
    const std::uint32_t cluster = model->reported >= 256ull * 1048576 ? 32768 : 4096;
    // With nogeometry only the strings, file system and total size are filled in.
    if (!model->noGeometry) {
        facts.bytesPerSector = kSimSector;
        facts.sectorsPerCluster = cluster / kSimSector;
        const std::uint64_t clusters = model->reported / cluster;
        facts.totalClusters =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(clusters, UINT32_MAX));
        // Every cluster is shown as free, and free bytes are the whole clusters, so the size is
        // rounded down to a cluster multiple.
        facts.freeClusters = facts.totalClusters;
        facts.freeBytes = static_cast<std::uint64_t>(facts.freeClusters) * cluster;
    }
    return facts;
}

}  // namespace

// Entries are not checked here. Empty entries between ';' are skipped, so "sound;;reported=1G"
// lists "sim:sound" and "sim:reported=1G".
static std::vector<std::string> SimulatedDrivesFromEnvironment() {
    std::vector<std::string> paths;
    const char* env = std::getenv(kSimulateEnv);
    if (!env)
        return paths;
    std::stringstream list(env);
    std::string item;
    while (std::getline(list, item, ';')) {
        if (!item.empty())
            paths.push_back(std::string(kSimPrefix) + item);
    }
    return paths;
}

// Each callback parses the target again; a target that does not parse reads as writable with empty
// device strings.
void RegisterSimulatedDrives() {
    VolumeKind kind;
    kind.prefix = kSimPrefix;
    kind.open = &OpenSimulatedVolume;
    kind.isWriteProtected = [](const std::string& target) {
        auto model = ModelOf(target, nullptr);
        return model && model->readOnly;
    };
    kind.storageStrings = [](const std::string& target) {
        auto model = ModelOf(target, nullptr);
        return model ? StorageStrings{model->vendor, model->product, kSimRevision}
                     : StorageStrings{};
    };
    kind.describe = &DescribeSimulated;
    // The lasting name drops injected faults, so a name kept for later opens the same cells
    // without replaying the faults.
    kind.lastingName = &WithoutInjectedFaults;
    kind.listed = &SimulatedDrivesFromEnvironment;
    RegisterVolumeKind(kind);
}

}  // namespace kov
