// The settings store that takes the registry's place: real QSettings files.
#include "winapi/settings_store.h"

#include <gtest/gtest.h>

#include <QSettings>

#include "support/qt_test_app.h"

namespace kov {
namespace {

// Points the user's settings at a fresh folder holding `contents` as Brenmoor.conf.
class SettingsFolder {
public:
    // Empty `contents` writes no file, which gives the "no file" case. `file` names the .conf that
    // a key's organisation maps to.
    explicit SettingsFolder(const std::string& contents, const std::string& file = "Brenmoor") {
        if (!contents.empty())
            test::WriteFile(m_dir.file(file + ".conf"), contents);
        // Redirects native-format, user-scope settings for the whole process to the temporary
        // folder. Each new `SettingsFolder` overrides the previous one, so every case reads only
        // its own file.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_dir.path()));
    }

private:
    test::TempDir m_dir;
};

TEST(SettingsStoreTest, ReadsTextValuesWithinTheLengthLimit) {
    const std::string units129(129, 'a');
    std::string cjk129;
    // 129 characters that take three UTF-8 bytes each but one UTF-16 unit each. They fit under
    // 130, which shows the limit counts UTF-16 units, not bytes.
    for (int i = 0; i < 129; ++i)
        cjk129 += "皮";
    std::string astral65;  // 65 characters outside the BMP: 130 UTF-16 units
    for (int i = 0; i < 65; ++i)
        astral65 += "\xF0\x9F\x98\x80";
    struct Case {
        const char* what;
        std::string file;
        bool ok;
        std::string value;
    };
    // With a limit of 130, at most 129 units are accepted: 129 'a' pass and 130 fail.
    const Case cases[] = {
        {"plain", "[General]\nDefaultSkin=config/blue\n", true, "config/blue"},
        {"trailing separator kept", "[General]\nDefaultSkin=config/blue/\n", true, "config/blue/"},
        {"UTF-8", "[General]\nDefaultSkin=config/皮肤\n", true, "config/皮肤"},
        {"empty", "[General]\nDefaultSkin=\n", true, ""},
        {"absent", "[General]\nOther=1\n", false, ""},
        {"no file", "", false, ""},
        {"a list is not text", "[General]\nDefaultSkin=a, b\n", false, ""},
        {"129 units fit", "[General]\nDefaultSkin=" + units129 + "\n", true, units129},
        {"130 units do not", "[General]\nDefaultSkin=" + units129 + "b\n", false, ""},
        {"129 CJK units fit", "[General]\nDefaultSkin=" + cjk129 + "\n", true, cjk129},
        {"65 astral characters are 130 units", "[General]\nDefaultSkin=" + astral65 + "\n", false,
         ""},
    };
    for (const Case& c : cases) {
        SettingsFolder folder(c.file);
        // The preset shows that a failed read leaves the output as it was.
        std::string out = "untouched";
        // The key `Software\Brenmoor` is read from `Brenmoor.conf` in the redirected folder.
        EXPECT_EQ(UserSettingsStore().ReadString("Software\\Brenmoor", "DefaultSkin", 130, &out),
                  c.ok)
            << c.what;
        EXPECT_EQ(out, c.ok ? c.value : "untouched") << c.what;
    }
}

TEST(SettingsStoreTest, OnlyOrganisationKeysExist) {
    SettingsFolder folder("[General]\nDefaultSkin=x\n", "Other");
    std::string out;
    EXPECT_TRUE(UserSettingsStore().ReadString("Software\\Other", "DefaultSkin", 130, &out));
    EXPECT_EQ(out, "x");
    // The folder holds only `Other.conf`, so the other organisation has nothing to read.
    EXPECT_FALSE(UserSettingsStore().ReadString("Software\\Brenmoor", "DefaultSkin", 130, &out));
    // Only the exact form `Software\<organisation>` is accepted. A subkey, an empty organisation,
    // another root, a bare name or a slash inside the name all fail.
    for (const char* key :
         {"Software\\Other\\Sub", "Software\\", "Hardware\\Other", "Other", "Software\\Other/x"})
        EXPECT_FALSE(UserSettingsStore().ReadString(key, "DefaultSkin", 130, &out)) << key;
    // An empty value name fails even under a valid key.
    EXPECT_FALSE(UserSettingsStore().ReadString("Software\\Other", "", 130, &out));
}

}  // namespace
}  // namespace kov
