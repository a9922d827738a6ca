/*
 * Serves the current user's settings from QSettings: a key of the form Software\<Org> is reduced
 * to its organisation name, which opens that organisation's native-format, user-scope settings,
 * and only a string value within the caller's UTF-16 limit is returned. UserSettingsStore shares
 * one function-local instance among all callers.
 */
#include "winapi/settings_store.h"

#include <QSettings>
#include <QString>
#include <QVariant>

namespace kov {
namespace {

class QtSettingsStore : public SettingsStore {
public:
    bool ReadString(const std::string& key, const std::string& valueName,
                    std::size_t maxUnitsWithNul, std::string* out) override {
        // Only "Software\<Org>" keys exist: an organisation's settings, no sub-keys.
        const std::string prefix = "Software\\";
        // rfind from position 0 is a prefix test: "Software\Acme" passes, "HKCU\Software\Acme"
        // does not.
        if (key.rfind(prefix, 0) != 0)
            return false;
        const std::string org = key.substr(prefix.size());
        if (org.empty() || org.find_first_of("\\/") != std::string::npos)
            return false;
        if (valueName.empty())
            return false;

        QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(org));
        if (settings.status() != QSettings::NoError)
            return false;
        const QVariant value = settings.value(QString::fromStdString(valueName));
        if (!value.isValid() || value.typeId() != QMetaType::QString)
            return false;
        const QString text = value.toString();
        // QString::size counts UTF-16 units, so with maxUnitsWithNul 6 a five-unit value passes (5
        // + 1 = 6) and a six-unit one fails.
        if (static_cast<std::size_t>(text.size()) + 1 > maxUnitsWithNul)
            return false;
        *out = text.toStdString();
        return true;
    }
};

}  // namespace

SettingsStore& UserSettingsStore() {
    static QtSettingsStore store;
    return store;
}

}  // namespace kov
