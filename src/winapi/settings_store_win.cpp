/*
 * Reads a text value from the current user's registry for the SettingsStore interface. It opens
 * the key for querying only, asks once for the value's type and size, then reads the value into a
 * buffer of that size. Every caller of UserSettingsStore shares one function-local store.
 */
#include "winapi/windows_h.h"

#include "winapi/settings_store.h"
#include "winapi/utf16_win.h"

namespace kov {
namespace {

// HKEY_CURRENT_USER\<key>, a text value (REG_SZ or REG_EXPAND_SZ, read as stored).
class RegistryStore final : public SettingsStore {
public:
    bool ReadString(const std::string& key, const std::string& valueName,
                    std::size_t maxUnitsWithNul, std::string* out) override {
        HKEY handle = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, Widen(key).c_str(), 0, KEY_QUERY_VALUE, &handle) !=
            ERROR_SUCCESS)
            return false;
        const std::wstring name = Widen(valueName);
        DWORD type = 0;
        DWORD bytes = 0;
        bool ok = ::RegQueryValueExW(handle, name.c_str(), nullptr, &type, nullptr, &bytes) ==
                      ERROR_SUCCESS &&
                  (type == REG_SZ || type == REG_EXPAND_SZ);
        std::wstring value;
        if (ok) {
            // The stored data need not end in a terminating zero, so one unit beyond the reported
            // size is added: a 10-byte value gives 5 + 1 = 6 units.
            value.resize(bytes / sizeof(wchar_t) + 1);
            DWORD got = static_cast<DWORD>(value.size() * sizeof(wchar_t));
            ok = ::RegQueryValueExW(handle, name.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(value.data()), &got) == ERROR_SUCCESS;
            // The second query reports how many bytes it actually wrote, so the buffer is cut back
            // to that.
            value.resize(got / sizeof(wchar_t));
            // Every trailing zero is dropped, stored or padding, so the limit check counts only
            // the text.
            while (!value.empty() && value.back() == L'\0')
                value.pop_back();
        }
        ::RegCloseKey(handle);
        if (!ok || value.size() + 1 > maxUnitsWithNul)
            return false;
        *out = Narrow(value);
        return true;
    }
};

}  // namespace

SettingsStore& UserSettingsStore() {
    static RegistryStore store;
    return store;
}

}  // namespace kov
