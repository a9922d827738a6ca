/*
 * A SimStore is wrapped in a volume backend whose every read and write first passes Admit, which
 * counts requests of both kinds and applies the model's kill, hold, latency, vanish and one-off
 * failure settings before checking bounds against the reported size. Paths are the "sim:" prefix
 * plus comma-separated key=value items: OpenSimulatedVolume parses them into a SimModel and opens
 * its store, WithoutInjectedFaults drops the fault keys, and SimulatedDrivesFromEnvironment
 * prefixes each semicolon-separated entry of the environment variable.
 */
#include "engine/sim_drive.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kov {

namespace {

class SimulatedVolume : public VolumeBackend {
public:
    explicit SimulatedVolume(std::unique_ptr<SimStore> store) : m_store(std::move(store)) {}

    // Lock fails only when the model marks the drive busy.
    bool Lock() override {
        if (m_store->Model().busy) return false;
        m_locked = true;
        return true;
    }
    void Unlock() override { m_locked = false; }

    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override {
        // m_reads counts reads alone, so failRead = 3 fails just the third read, while m_requests
        // in Admit counts reads and writes together.
        if (!Admit(++m_reads, m_store->Model().failRead, offset, length)) return false;
        return m_store->Read(offset, buffer, length);
    }

    bool WriteAt(std::uint64_t offset, const void* buffer, std::size_t length) override {
        // A read-only model refuses writes before Admit, so they neither count toward failWrite
        // nor advance the shared request count.
        if (m_store->Model().readOnly) return false;
        if (!Admit(++m_writes, m_store->Model().failWrite, offset, length)) return false;
        return m_store->Write(offset, buffer, length);
    }

    std::uint64_t Size() const override { return m_store->Model().reported; }
    std::size_t Alignment() const override { return kSimSector; }

private:
    // Latency, pulled-out drive, one-off failures and the bounds of the device.
    bool Admit(std::int64_t nth, std::int64_t failAt, std::uint64_t offset, std::size_t length) {
        const SimModel& m = m_store->Model();
        ++m_requests;
        // On that exact request number the process ends at once with kSimKilledExit, running no
        // destructors.
        if (m.killAt && m_requests == m.killAt) std::_Exit(kSimKilledExit);
        if (m.holdAt && m_requests == m.holdAt) Hold(m.holdFile);
        if (m.latencyUs) std::this_thread::sleep_for(std::chrono::microseconds(m.latencyUs));
        // Once vanish is reached every later request fails too, whereas failAt fails a single one.
        if (m.vanish && m_requests >= m.vanish) return false;
        if (failAt && nth == failAt) return false;
        // Written so offset + length cannot overflow: with reported 8192, offset 4096 and length
        // 4096 pass, offset 4097 fails.
        return offset <= m.reported && length <= m.reported - offset;
    }

    // Says that the moment has come by creating the file, and waits until it is gone.
    static void Hold(const std::string& file) {
        // With an error_code, exists reports an error as false instead of throwing, which also
        // ends the wait.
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

bool IsSimulatedPath(const std::string& volumePath) { return volumePath.starts_with(kSimPrefix); }

std::string WithoutInjectedFaults(const std::string& volumePath) {
    if (!IsSimulatedPath(volumePath)) return volumePath;
    std::string kept;
    // Given "sim:a=1,fail_read=3,b=2" the result is "sim:a=1,b=2".
    std::stringstream items(volumePath.substr(std::strlen(kSimPrefix)));
    std::string item;
    while (std::getline(items, item, ',')) {
        // An item without '=' is its own key, since find returns npos and substr then takes the
        // whole item.
        const std::string key = item.substr(0, item.find('='));
        if (key == "fail_read" || key == "fail_write" || key == "vanish" || key == "kill_at" ||
            key == "hold_at" || key == "hold")
            continue;
        if (!kept.empty()) kept += ',';
        kept += item;
    }
    return std::string(kSimPrefix) + kept;
}

std::unique_ptr<VolumeBackend> OpenSimulatedVolume(const std::string& volumePath,
                                                   std::string* error) {
    auto model = SimModel::Parse(volumePath.substr(std::strlen(kSimPrefix)), error);
    if (!model) return nullptr;
    auto store = SimStore::Open(*model, error);
    if (!store) return nullptr;
    return std::make_unique<SimulatedVolume>(std::move(store));
}

std::vector<std::string> SimulatedDrivesFromEnvironment() {
    std::vector<std::string> paths;
    const char* env = std::getenv(kSimulateEnv);
    if (!env) return paths;
    std::stringstream list(env);
    std::string item;
    while (std::getline(list, item, ';')) {
        // Empty entries, as from ";;" or a trailing ';', are skipped.
        if (!item.empty()) paths.push_back(std::string(kSimPrefix) + item);
    }
    return paths;
}

}  // namespace kov
