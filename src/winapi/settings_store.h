// The user's settings, read only, in the registry's place. A key "Software\<Org>" of the
// current user names the settings of that organisation; on Linux they live in
// ~/.config/<Org>.conf (QSettings' native format), on Windows in the same registry key.
#pragma once

#include <cstddef>
#include <string>

namespace kov {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // Reads a text value. Fails when the key or value is absent, the value is not text, or
    // its length in UTF-16 units plus a terminating zero exceeds maxUnitsWithNul. The text
    // comes back as UTF-8.
    virtual bool ReadString(const std::string& key, const std::string& valueName,
                            std::size_t maxUnitsWithNul, std::string* out) = 0;
};

// The store of the current user, backed by QSettings.
SettingsStore& UserSettingsStore();

}  // namespace kov
