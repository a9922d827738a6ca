#include "engine/sim_drive.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "engine/platform_file.h"

namespace kov {

namespace {


// Presets shown by name in demos and documentation.
const char* PresetDescription(const std::string& name) {
    if (name == "sound") return "reported=7811891200,product=Sound Flash,latency=2ms";
    if (name == "counterfeit")
        return "reported=8G,real=2G,module=2G,product=Counterfeit 8G,latency=2ms";
    if (name == "limbo") return "reported=8G,real=2G,product=Limbo 8G,latency=2ms";
    return nullptr;
}

bool ParseSize(const std::string& text, std::uint64_t* out) {
    if (text.empty()) return false;
    std::size_t pos = 0;
    std::uint64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        std::uint64_t digit = static_cast<std::uint64_t>(text[pos] - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
        ++pos;
    }
    if (pos == 0) return false;
    std::string unit = text.substr(pos);
    std::uint64_t mult = 1;
    if (unit == "" || unit == "B") mult = 1;
    else if (unit == "K") mult = 1ull << 10;
    else if (unit == "M") mult = 1ull << 20;
    else if (unit == "G") mult = 1ull << 30;
    else if (unit == "T") mult = 1ull << 40;
    else return false;
    if (value > UINT64_MAX / mult) return false;
    *out = value * mult;
    return true;
}

bool ParseLatency(const std::string& text, std::uint32_t* us) {
    std::uint64_t value = 0;
    std::string digits = text, unit;
    if (text.size() > 2 && (text.ends_with("us") || text.ends_with("ms"))) {
        digits = text.substr(0, text.size() - 2);
        unit = text.substr(text.size() - 2);
    }
    if (!ParseSize(digits, &value) || value > 10'000'000) return false;
    *us = static_cast<std::uint32_t>(unit == "ms" ? value * 1000 : value);
    return true;
}

bool ParseCount(const std::string& text, std::int64_t* out) {
    std::uint64_t v = 0;
    if (!ParseSize(text, &v) || v == 0 || v > static_cast<std::uint64_t>(INT64_MAX)) return false;
    *out = static_cast<std::int64_t>(v);
    return true;
}

// Texts of a description end up in device names and labels: printable, no separators.
bool PlainText(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && c != ',' && c != ';';
    });
}

// A sparse file shorter than its cells: what lies past its end reads as zeros.
bool ReadFull(PlatformFile& file, std::uint64_t offset, void* buffer, std::size_t length) {
    const std::optional<std::size_t> got = file.ReadUpTo(buffer, length, offset);
    if (!got) return false;
    std::memset(static_cast<char*>(buffer) + *got, 0, length - *got);
    return true;
}

bool WriteFull(PlatformFile& file, std::uint64_t offset, const void* buffer, std::size_t length) {
    return file.WriteAllAt(buffer, length, offset);
}

std::string FormatHex(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::uint64_t Fnv1a(std::uint64_t h, const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

std::optional<SimModel> SimModel::Parse(const std::string& description, std::string* error) {
    auto fail = [error](const std::string& why) -> std::optional<SimModel> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::string text = description;
    if (const char* preset = PresetDescription(text)) text = preset;
    SimModel m;
    bool haveReal = false;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item.empty()) continue;
        auto eq = item.find('=');
        std::string key = item.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        bool ok = true;
        if (key == "reported") ok = ParseSize(value, &m.reported);
        else if (key == "real") ok = haveReal = ParseSize(value, &m.real);
        else if (key == "module") ok = ParseSize(value, &m.module) && m.module > 0;
        else if (key == "limbo") {
            ok = value == "zero" || value == "ones";
            m.limbo = value == "ones" ? Limbo::Ones : Limbo::Zeros;
        } else if (key == "cache") {
            ok = ParseSize(value, &m.cache) && m.cache % kSimSector == 0 &&
                 m.cache <= (4ull << 30);
        } else if (key == "bad") {
            auto dash = value.find('-');
            ok = dash != std::string::npos && ParseSize(value.substr(0, dash), &m.badStart) &&
                 ParseSize(value.substr(dash + 1), &m.badEnd) && m.badStart < m.badEnd;
        } else if (key == "latency") ok = ParseLatency(value, &m.latencyUs);
        else if (key == "fail_read") ok = ParseCount(value, &m.failRead);
        else if (key == "fail_write") ok = ParseCount(value, &m.failWrite);
        else if (key == "vanish") ok = ParseCount(value, &m.vanish);
        else if (key == "ro" && eq == std::string::npos) m.readOnly = true;
        else if (key == "busy" && eq == std::string::npos) m.busy = true;
        else if (key == "nogeometry" && eq == std::string::npos) m.noGeometry = true;
        else if (key == "file") ok = IsAbsolutePath(value);
        else if (key == "label" || key == "vendor" || key == "product") ok = PlainText(value);
        else return fail("unknown setting '" + key + "' in simulated drive '" + description + "'");
        if (!ok) return fail("bad value for '" + key + "' in simulated drive '" + description + "'");
        if (key == "file") m.file = value;
        if (key == "label") m.label = value;
        if (key == "vendor") m.vendor = value;
        if (key == "product") m.product = value;
    }
    if (m.reported == 0) return fail("simulated drive '" + description + "' has no reported size");
    if (!haveReal || m.real > m.reported) m.real = m.reported;
    if (m.product.empty()) m.product = "Simulated Drive";
    return m;
}

bool SimModel::Map(std::uint64_t logical, std::uint64_t* physical) const {
    std::uint64_t p = module ? logical % module : logical;
    if (p >= real) return false;
    *physical = p;
    return true;
}

std::uint64_t SimModel::PhysicalSize() const { return module ? std::min(real, module) : real; }

std::string SimModel::DefaultFile(const std::string& description) const {
    // The name follows the address model only, so the same drive keeps its data
    // whatever faults or latency a run asks for.
    std::string key = std::to_string(reported) + "/" + std::to_string(real) + "/" +
                      std::to_string(module) + "/" + label;
    (void)description;
    return UserRuntimeFolder("kov-udisk-sim") + PathSeparator() +
           FormatHex(Fnv1a(1469598103934665603ull, reinterpret_cast<const unsigned char*>(key.data()),
                           key.size())) +
           ".img";
}

std::unique_ptr<SimStore> SimStore::Open(const SimModel& model, std::string* error) {
    std::string path = model.file.empty() ? model.DefaultFile("") : model.file;
    if (model.file.empty()) {
        std::string dir = UserRuntimeFolder("kov-udisk-sim");
        if (!MakePrivateFolders(dir, error)) return nullptr;
    }
    FileError failure;
    std::unique_ptr<PlatformFile> file = PlatformFile::OpenAlways(path, &failure);
    if (!file) {
        if (error) *error = path + ": " + failure.text;
        return nullptr;
    }
    const std::optional<std::uint64_t> size = file->Size();
    if (size && *size < model.PhysicalSize() && !file->Resize(model.PhysicalSize())) {
        if (error) *error = path + ": cannot grow it to " + std::to_string(model.PhysicalSize()) + " bytes";
        return nullptr;
    }
    return std::unique_ptr<SimStore>(new SimStore(model, std::move(file)));
}

SimStore::SimStore(SimModel model, std::unique_ptr<PlatformFile> file)
    : m_model(std::move(model)), m_file(std::move(file)) {
    const std::size_t slots = static_cast<std::size_t>(m_model.cache / kSimSector);
    m_cacheData.resize(slots * kSimSector);
    m_cacheSector.assign(slots, UINT64_MAX);
}

void SimStore::CacheWrite(std::uint64_t sector, const unsigned char* data) {
    if (m_cacheSector.empty()) return;
    if (auto it = m_cacheSlot.find(sector); it != m_cacheSlot.end()) {
        m_cacheSector[it->second] = UINT64_MAX;
        m_cacheSlot.erase(it);
    }
    const std::size_t slot = m_cacheNext;
    m_cacheNext = (m_cacheNext + 1) % m_cacheSector.size();
    if (m_cacheSector[slot] != UINT64_MAX) m_cacheSlot.erase(m_cacheSector[slot]);
    m_cacheSector[slot] = sector;
    m_cacheSlot[sector] = slot;
    std::memcpy(&m_cacheData[slot * kSimSector], data, kSimSector);
}

const unsigned char* SimStore::CacheFind(std::uint64_t sector) const {
    auto it = m_cacheSlot.find(sector);
    return it == m_cacheSlot.end() ? nullptr : &m_cacheData[it->second * kSimSector];
}

SimStore::~SimStore() = default;

bool SimStore::Read(std::uint64_t offset, void* buffer, std::size_t length) {
    auto* out = static_cast<unsigned char*>(buffer);
    for (std::size_t done = 0; done < length;) {
        std::uint64_t logical = offset + done;
        std::size_t chunk = std::min<std::size_t>(length - done, kSimSector - logical % kSimSector);
        std::uint64_t phys = 0;
        if (!m_model.Map(logical, &phys)) {
            if (const unsigned char* cached = CacheFind(logical / kSimSector))
                std::memcpy(out + done, cached + logical % kSimSector, chunk);
            else
                std::memset(out + done, m_model.limbo == SimModel::Limbo::Ones ? 0xFF : 0x00, chunk);
        } else {
            // Real cells follow one another up to the end of the real cells (or of the period
            // of a drive that repeats its addresses): one transfer serves the whole run.
            chunk = static_cast<std::size_t>(
                std::min<std::uint64_t>(length - done, m_model.PhysicalSize() - phys));
            ++m_fileTransfers;
            if (!ReadFull(*m_file, phys, out + done, chunk)) return false;
        }
        done += chunk;
    }
    return true;
}

bool SimStore::Write(std::uint64_t offset, const void* buffer, std::size_t length) {
    const auto* in = static_cast<const unsigned char*>(buffer);
    for (std::size_t done = 0; done < length;) {
        std::uint64_t logical = offset + done;
        std::size_t chunk = std::min<std::size_t>(length - done, kSimSector - logical % kSimSector);
        std::uint64_t phys = 0;
        const bool bad = logical < m_model.badEnd && logical + chunk > m_model.badStart;
        if (bad) {
            // worn cells take nothing
        } else if (m_model.Map(logical, &phys)) {
            // One transfer for the run of real cells, as for reads, stopping short of the
            // first sector that holds worn cells.
            std::uint64_t run = std::min<std::uint64_t>(length - done, m_model.PhysicalSize() - phys);
            const std::uint64_t firstWorn = m_model.badStart / kSimSector * kSimSector;
            if (m_model.badEnd > m_model.badStart && logical < firstWorn)
                run = std::min(run, firstWorn - logical);
            chunk = static_cast<std::size_t>(run);
            ++m_fileTransfers;
            if (!WriteFull(*m_file, phys, in + done, chunk)) return false;
        } else if (!m_cacheSector.empty()) {
            // A partial sector keeps the rest of what the drive would read there.
            unsigned char sector[kSimSector];
            const std::uint64_t first = logical / kSimSector * kSimSector;
            if (chunk != kSimSector && !Read(first, sector, kSimSector)) return false;
            std::memcpy(sector + logical % kSimSector, in + done, chunk);
            CacheWrite(first / kSimSector, sector);
        }
        done += chunk;
    }
    return true;
}

bool SimStore::ReadPhysical(std::uint64_t offset, void* buffer, std::size_t length) {
    return ReadFull(*m_file, offset, buffer, length);
}

bool SimStore::WritePhysical(std::uint64_t offset, const void* buffer, std::size_t length) {
    return WriteFull(*m_file, offset, buffer, length);
}

bool SimStore::FillPhysical(std::uint32_t seed, std::uint64_t stride) {
    const std::uint64_t size = m_model.PhysicalSize();
    const std::size_t chunkSize = stride ? 4096 : (1u << 20);
    if (stride == 0) stride = chunkSize;
    std::vector<unsigned char> chunk(chunkSize);
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::uint64_t off = 0; off < size; off += stride) {
        for (std::size_t i = 0; i < chunk.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(&chunk[i], &state, 8);
        }
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - off));
        if (!WriteFull(*m_file, off, chunk.data(), n)) return false;
    }
    return true;
}

std::uint64_t SimStore::PhysicalDigest() {
    constexpr std::size_t kBlock = 4096;
    const std::uint64_t size = m_model.PhysicalSize();
    std::vector<unsigned char> chunk(1 << 20);
    std::uint64_t h = 1469598103934665603ull;
    std::uint64_t next = 0;  // every block before it has been looked at
    // Holes read as zeros and zero blocks do not count, so only the data ranges are read,
    // whole blocks each once.
    for (auto [dataFrom, dataTo] : m_file->DataRanges(size)) {
        const std::uint64_t from = std::max(next, dataFrom / kBlock * kBlock);
        const std::uint64_t to = std::min(size, (dataTo + kBlock - 1) / kBlock * kBlock);
        for (std::uint64_t off = from; off < to; off += chunk.size()) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), to - off));
            if (!ReadFull(*m_file, off, chunk.data(), n)) return 0;
            for (std::size_t b = 0; b < n; b += kBlock) {
                std::size_t len = std::min(kBlock, n - b);
                bool zero = std::all_of(chunk.begin() + static_cast<std::ptrdiff_t>(b),
                                        chunk.begin() + static_cast<std::ptrdiff_t>(b + len),
                                        [](unsigned char c) { return c == 0; });
                if (zero) continue;
                std::uint64_t at = off + b;
                h = Fnv1a(h, reinterpret_cast<const unsigned char*>(&at), sizeof at);
                h = Fnv1a(h, chunk.data() + b, len);
            }
        }
        next = std::max(next, to);
    }
    return h;
}

namespace {

class SimulatedVolume : public VolumeBackend {
public:
    explicit SimulatedVolume(std::unique_ptr<SimStore> store) : m_store(std::move(store)) {}

    bool Lock() override {
        if (m_store->Model().busy) return false;
        m_locked = true;
        return true;
    }
    void Unlock() override { m_locked = false; }

    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override {
        if (!Admit(++m_reads, m_store->Model().failRead, offset, length)) return false;
        return m_store->Read(offset, buffer, length);
    }

    bool WriteAt(std::uint64_t offset, const void* buffer, std::size_t length) override {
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
        if (m.latencyUs) std::this_thread::sleep_for(std::chrono::microseconds(m.latencyUs));
        if (m.vanish && m_requests >= m.vanish) return false;
        if (failAt && nth == failAt) return false;
        return offset <= m.reported && length <= m.reported - offset;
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
    std::stringstream items(volumePath.substr(std::strlen(kSimPrefix)));
    std::string item;
    while (std::getline(items, item, ',')) {
        const std::string key = item.substr(0, item.find('='));
        if (key == "fail_read" || key == "fail_write" || key == "vanish") continue;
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
        if (!item.empty()) paths.push_back(std::string(kSimPrefix) + item);
    }
    return paths;
}

}  // namespace kov
