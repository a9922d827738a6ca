/*
 * Parses a simulated drive's description text into a SimModel and maps its logical addresses onto
 * physical cells. Parse first swaps a preset name for its settings, then reads comma-separated key
 * or key=value items through small checked parsers for sizes, latencies and counts. It finally
 * checks the settings against each other and fills in defaults. Map, PhysicalSize and DefaultFile
 * read only the parsed fields; DefaultFile hashes the address model with SimFnv1a to name a
 * backing file in the user's runtime folder.
 */
#include "sim/sim_model.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "engine/platform_file.h"

namespace kov {

namespace {

// Presets shown by name in demos and documentation.
const char* PresetDescription(const std::string& name) {
    // Only a description equal to a preset name is replaced. "counterfeit,latency=1ms" is not a
    // name, and its first item then fails as an unknown setting.
    if (name == "sound")
        return "reported=7811891200,product=Sound Flash,latency=2ms";
    if (name == "counterfeit")
        return "reported=8G,real=2G,module=2G,product=Counterfeit 8G,latency=2ms";
    if (name == "limbo")
        return "reported=8G,real=2G,product=Limbo 8G,latency=2ms";
    return nullptr;
}

// Accepts digits followed by an optional unit, with no sign or spaces. For example, "2G" gives
// 2147483648, while "12KB" fails because the unit must match exactly.
bool ParseSize(const std::string& text, std::uint64_t* out) {
    if (text.empty())
        return false;
    std::size_t pos = 0;
    std::uint64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        std::uint64_t digit = static_cast<std::uint64_t>(text[pos] - '0');
        // Checked before multiplying, so a number past UINT64_MAX fails instead of wrapping
        // around.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
        ++pos;
    }
    // No leading digit at all, as in "G", fails.
    if (pos == 0)
        return false;
    std::string unit = text.substr(pos);
    std::uint64_t mult = 1;
    if (unit == "" || unit == "B")
        mult = 1;
    else if (unit == "K")
        mult = 1ull << 10;
    else if (unit == "M")
        mult = 1ull << 20;
    else if (unit == "G")
        mult = 1ull << 30;
    else if (unit == "T")
        mult = 1ull << 40;
    else
        return false;
    // The same guard for the unit: a value whose product with the unit would pass UINT64_MAX
    // fails.
    if (value > UINT64_MAX / mult)
        return false;
    *out = value * mult;
    return true;
}

// The number goes through ParseSize, so it may also carry a size unit. A bare number is
// microseconds: "2ms" gives 2000, "5" gives 5, and "1K" gives 1024. "ms" alone fails, because it
// leaves no digits.
bool ParseLatency(const std::string& text, std::uint32_t* us) {
    std::uint64_t value = 0;
    std::string digits = text, unit;
    if (text.size() > 2 && (text.ends_with("us") || text.ends_with("ms"))) {
        digits = text.substr(0, text.size() - 2);
        unit = text.substr(text.size() - 2);
    }
    if (!ParseSize(digits, &value) || value > 10'000'000)
        return false;
    *us = static_cast<std::uint32_t>(unit == "ms" ? value * 1000 : value);
    return true;
}

// Zero is refused, because 0 in the model means never; units work, so fail_read=1K fails the
// 1024th read.
bool ParseCount(const std::string& text, std::int64_t* out) {
    std::uint64_t v = 0;
    if (!ParseSize(text, &v) || v == 0 || v > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    *out = static_cast<std::int64_t>(v);
    return true;
}

// Texts of a description end up in device names and labels: printable, no separators.
bool PlainText(const std::string& text) {
    // Refuses control bytes below 0x20, DEL, and the ',' and ';' that would split a description or
    // the environment list; bytes of 0x80 and above pass.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && c != ',' && c != ';';
    });
}

std::string FormatHex(std::uint64_t v) {
    char buf[17];
    // Padded to 16 digits, so every default file name has the same length; buf holds the 16 digits
    // and the terminator.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

// Each byte is xored in before the multiply; passing an earlier result as hash continues the same
// digest over more data.
std::uint64_t SimFnv1a(std::uint64_t hash, const unsigned char* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= data[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

std::optional<SimModel> SimModel::Parse(const std::string& description, std::string* error) {
    auto fail = [error](const std::string& why) -> std::optional<SimModel> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    std::string text = description;
    if (const char* preset = PresetDescription(text))
        text = preset;
    SimModel m;
    bool haveReal = false;
    std::stringstream items(text);
    std::string item;
    // Only ',' splits items, and empty items such as a trailing comma are skipped. A key given
    // twice keeps its last value.
    while (std::getline(items, item, ',')) {
        if (item.empty())
            continue;
        auto eq = item.find('=');
        std::string key = item.substr(0, eq);
        // A key without '=' gets an empty value. The four flags ro, busy, nogeometry and cache_seq
        // match only without '=', so "ro=1" is reported as an unknown setting.
        std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        bool ok = true;
        if (key == "reported")
            ok = ParseSize(value, &m.reported);
        else if (key == "real")
            ok = haveReal = ParseSize(value, &m.real);
        else if (key == "module")
            ok = ParseSize(value, &m.module) && m.module > 0;
        else if (key == "limbo") {
            // The field is set even for a bad value, but ok then fails the whole parse below.
            ok = value == "zero" || value == "ones";
            m.limbo = value == "ones" ? Limbo::Ones : Limbo::Zeros;
        } else if (key == "cache") {
            // The cache must be whole sectors and at most 4 GiB.
            ok = ParseSize(value, &m.cache) && m.cache % kSimSector == 0 && m.cache <= (4ull << 30);
        } else if (key == "cache_max_io") {
            ok = ParseSize(value, &m.cacheMaxIo) && m.cacheMaxIo > 0;
        } else if (key == "cache_skip") {
            ok = value == "zero" || value == "const";
            m.cacheSkip = value == "const" ? CacheSkip::Constant : CacheSkip::Zero;
        } else if (key == "cache_seq" && eq == std::string::npos) {
            m.cacheSequential = true;
        } else if (key == "real_at") {
            ok = value == "start" || value == "end";
            m.realAtEnd = value == "end";
        } else if (key == "bad") {
            auto dash = value.find('-');
            ok = dash != std::string::npos && ParseSize(value.substr(0, dash), &m.badStart) &&
                 ParseSize(value.substr(dash + 1), &m.badEnd) && m.badStart < m.badEnd;
        } else if (key == "latency")
            ok = ParseLatency(value, &m.latencyUs);
        else if (key == "fail_read")
            ok = ParseCount(value, &m.failRead);
        else if (key == "fail_write")
            ok = ParseCount(value, &m.failWrite);
        else if (key == "vanish")
            ok = ParseCount(value, &m.vanish);
        else if (key == "kill_at")
            ok = ParseCount(value, &m.killAt);
        else if (key == "hold_at")
            ok = ParseCount(value, &m.holdAt);
        else if (key == "hold" || key == "file")
            ok = IsAbsolutePath(value);
        else if (key == "ro" && eq == std::string::npos)
            m.readOnly = true;
        else if (key == "busy" && eq == std::string::npos)
            m.busy = true;
        else if (key == "nogeometry" && eq == std::string::npos)
            m.noGeometry = true;
        else if (key == "label" || key == "vendor" || key == "product")
            ok = PlainText(value);
        else
            return fail("unknown setting '" + key + "' in simulated drive '" + description + "'");
        if (!ok)
            return fail("bad value for '" + key + "' in simulated drive '" + description + "'");
        // Strings are stored only once their check has passed.
        if (key == "file")
            m.file = value;
        if (key == "hold")
            m.holdFile = value;
        if (key == "label")
            m.label = value;
        if (key == "vendor")
            m.vendor = value;
        if (key == "product")
            m.product = value;
    }
    // reported is the one required setting.
    if (m.reported == 0)
        return fail("simulated drive '" + description + "' has no reported size");
    // hold_at needs a hold file, but a hold file without hold_at is accepted and never used for
    // waiting.
    if (m.holdAt && m.holdFile.empty())
        return fail("simulated drive '" + description +
                    "' holds at a request but names no hold file");
    // A real size above reported is clamped, so "reported=1G,real=2G" behaves as a sound 1G drive.
    if (!haveReal || m.real > m.reported)
        m.real = m.reported;
    // Wrap-around and real memory at the top are two different address models, so a description
    // may name only one of them.
    if (m.realAtEnd && m.module)
        return fail("simulated drive '" + description +
                    "' cannot both repeat its addresses and "
                    "keep its real memory at the top");
    if (m.product.empty())
        m.product = "Simulated Drive";
    return m;
}

// Traced with reported=8G and real=2G. With module=2G, logical 5G+7 wraps to physical 1G+7.
// Without module, logical 3G is in limbo. With real_at=end, 6G are missing, so logical 7G maps to
// 1G and logical 1G is in limbo.
bool SimModel::Map(std::uint64_t logical, std::uint64_t* physical) const {
    if (realAtEnd) {
        const std::uint64_t missing = reported - real;
        if (logical < missing)
            return false;
        *physical = logical - missing;
        return true;
    }
    std::uint64_t p = module ? logical % module : logical;
    if (p >= real)
        return false;
    *physical = p;
    return true;
}

std::uint64_t SimModel::PhysicalSize() const {
    // Addresses never pass the period of a drive that wraps, so module=1G with real=2G reaches
    // only 1G.
    return module ? std::min(real, module) : real;
}

std::string SimModel::DefaultFile(const std::string& description) const {
    // The name follows the address model only, so the same drive keeps its data
    // whatever faults or latency a run asks for.
    std::string key = std::to_string(reported) + "/" + std::to_string(real) + "/" +
                      std::to_string(module) + "/" + label + (realAtEnd ? "/end" : "");
    (void)description;
    // The 16-digit digest of the key names the file. Two runs of "reported=8G,real=2G" open the
    // same file whatever latency or faults they add; vendor and product are not in the key.
    return UserRuntimeFolder("kov-udisk-sim") + PathSeparator() +
           FormatHex(SimFnv1a(kSimFnvBasis, reinterpret_cast<const unsigned char*>(key.data()),
                              key.size())) +
           ".img";
}

}  // namespace kov
