// Skin resolution and the skin packages, on a real folder tree with a real settings file;
// the skin engine is the fake of fake_skin_engine.h.
#include "config/skin_config.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <QSettings>

#include <filesystem>
#include <optional>

#include "config/fake_skin_engine.h"
#include "config/paths.h"
#include "support/qt_test_app.h"

namespace kov {
namespace {

using test::FakePackageStore;
using test::FakeSkinEngine;
using test::TempDir;
using test::WriteFile;

using Call = FakePackageStore::Call;

// Each test gets a fresh temporary tree with an empty bin/kov-udisk registered as the module. The
// module's folder is <tree>/bin, so with depth 1 the base folder is the tree itself.
class SkinConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_base = m_tree.path();
        WriteFile(m_base + "/bin/kov-udisk", "");
        m_module = RegisterModule(m_base + "/bin/kov-udisk");
        SetSkinValue(std::nullopt);
    }
    // The user's "DefaultSkin" value, or none; each call is a fresh settings file.
    void SetSkinValue(const std::optional<std::string>& value) {
        // Replacing the TempDir destroys the old one, so the previous settings file goes with it.
        m_settings = std::make_unique<TempDir>();
        // With no value, no settings file is written at all, which is how the "no value" case is
        // made.
        if (value)
            WriteFile(m_settings->file("Brenmoor.conf"), "[General]\nDefaultSkin=" + *value + "\n");
        // Points Qt's user-scope native settings at the new folder. This is global Qt state, so it
        // applies to every SkinConfig created afterwards.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_settings->path()));
    }
    void MakeFolder(const std::string& rel) {
        std::filesystem::create_directories(m_base + "/" + rel);
    }
    void WriteConfigXml(const std::string& items) {
        WriteFile(m_base + "/config/config.xml",
                  "<?xml version=\"1.0\"?>\n<Root.Config><Skin>" + items + "</Skin></Root.Config>");
    }

    TempDir m_tree;
    std::string m_base;
    ModuleHandle m_module = 0;
    std::unique_ptr<TempDir> m_settings;
};

TEST_F(SkinConfigTest, SkinPathFromTheSettingsValueOrTheDefault) {
    MakeFolder("config/blue");
    // "config/" is 7 units, so 7+123 = 130 and 7+122 = 129. Both folders exist, so in these two
    // cases only the length decides.
    const std::string tooLong = "config/" + std::string(123, 'x');  // 130 units
    MakeFolder(tooLong);
    const std::string longest = "config/" + std::string(122, 'y');  // 129 units
    MakeFolder(longest);
    struct Case {
        const char* what;
        std::optional<std::string> value;
        // Passed as the third constructor argument. With 0, the settings value is not read at all.
        int registrySwitch;
        std::string expected;
    };
    const Case cases[] = {
        {"existing folder", "config/blue", 1, "config/blue"},
        {"one trailing slash is removed", "config/blue/", 1, "config/blue"},
        {"one trailing backslash is removed", "config/blue\\", 1, "config/blue"},
        {"missing folder", "config/green", 1, "config/defaultskin"},
        {"no value", std::nullopt, 1, "config/defaultskin"},
        {"empty value", "", 1, "config/defaultskin"},
        {"switch off: not read", "config/blue", 0, "config/defaultskin"},
        {"129 units are read", longest, 1, longest},
        {"130 units are too long", tooLong, 1, "config/defaultskin"},
    };
    for (const Case& c : cases) {
        SetSkinValue(c.value);
        // A new SkinConfig for each case, because an object caches the path it read.
        SkinConfig config(m_module, 1, c.registrySwitch);
        EXPECT_EQ(config.GetSkinPath(false), c.expected) << c.what;
        // The folder is always the base folder joined with the chosen path, for an accepted value
        // and for the default alike.
        EXPECT_EQ(config.GetSkinFolder(false), m_base + "/" + c.expected) << c.what;
    }
    // config/defaultskin is never created, yet it is returned, so the default is used without
    // checking that it exists.
    EXPECT_FALSE(std::filesystem::exists(m_base + "/config/defaultskin"))
        << "the default is used without being tested";
}

TEST_F(SkinConfigTest, SkinPathIsCachedUntilRefreshed) {
    MakeFolder("config/blue");
    MakeFolder("config/red");
    SetSkinValue("config/blue");
    SkinConfig config(m_module, 1, 1);
    EXPECT_EQ(config.GetSkinPath(false), "config/blue");
    SetSkinValue("config/red");
    // The settings have changed, but the cached path stays until a call with true.
    EXPECT_EQ(config.GetSkinPath(false), "config/blue");
    // Passing true re-reads the settings, and the refreshed value then also serves the later call
    // with false.
    EXPECT_EQ(config.GetSkinFolder(true), m_base + "/config/red");
    EXPECT_EQ(config.GetSkinPath(false), "config/red");
}

TEST_F(SkinConfigTest, LayoutFileIsInTheSkinFolderAndNeverBuiltPastTheLimit) {
    SkinConfig config(m_module, 1, 1);
    // The layout is vantle.xml inside the skin folder. Constructing with depth 1 also set the
    // library-wide depth to 1.
    EXPECT_EQ(config.GetLayoutFile(), m_base + "/config/defaultskin/vantle.xml");
    EXPECT_EQ(GetLibraryFolderDepth(), 1);

    // A base folder so deep that the layout path would pass 1023 units.
    std::string deep = "/nonexistent";
    // Adds 51-byte segments to the 12-byte start until the length reaches 1010, which ends at
    // 12+51*20 = 1032. Appending "/config/defaultskin/vantle.xml" (30 units) then gives 1062, past
    // 1023.
    while (deep.size() < 1010)
        deep += "/" + std::string(50, 'q');
    const ModuleHandle deepModule = RegisterModule(deep + "/bin/kov-udisk");
    SkinConfig far(deepModule, 1, 1);
    EXPECT_EQ(far.GetLayoutFile(), "");
    // The engine is created only here, so the GetLayoutFile call above ran with no engine
    // registered.
    FakeSkinEngine engine;
    far.InitSkin();
    // InitSkin goes ahead with an empty layout instead of giving up, and still passes the full
    // folder.
    ASSERT_EQ(engine.initialized.size(), 1u);
    EXPECT_EQ(engine.initialized[0].layout, "");
    EXPECT_EQ(engine.initialized[0].folder, deep + "/config/defaultskin");
}

TEST_F(SkinConfigTest, InitSkinMountsThenInitialisesTheEngine) {
    MakeFolder("config/blue");
    // The value has one trailing slash, which is removed before the skin folder is built.
    SetSkinValue("config/blue/");
    WriteConfigXml(R"(<Item SkinPath="config/blue" StorageFile="blue.ui" DefaultSkin="1"/>)");
    {
        SkinConfig config(m_module, 1, 1);
        // With no engine registered, InitSkin answers 0. The block ends this object's life before
        // the engine exists.
        EXPECT_EQ(config.InitSkin(), 0) << "no engine";
    }
    FakeSkinEngine engine;
    SkinConfig config(m_module, 1, 1);
    EXPECT_EQ(config.InitSkin(), 5);
    ASSERT_EQ(engine.initialized.size(), 1u);
    EXPECT_EQ(engine.initialized[0].module, m_module);
    EXPECT_EQ(engine.initialized[0].layout, m_base + "/config/blue/vantle.xml");
    EXPECT_EQ(engine.initialized[0].folder, m_base + "/config/blue");
    ASSERT_FALSE(engine.store.log.empty());
    // The log's first entry is the listed package's mount and its last is "initialize", which
    // proves packages are mounted before the engine starts.
    EXPECT_EQ(engine.store.log.back(), "initialize") << "packages come first";
    EXPECT_EQ(engine.store.log.front(), "mount " + m_base + "/config/blue/blue.ui");
}

TEST_F(SkinConfigTest, PackageListMountsItemsAndMarksOnlyExactlyOneAsDefault) {
    FakeSkinEngine engine;
    WriteConfigXml(R"(
        <Item SkinPath="config/a" StorageFile="a.ui" DefaultSkin="1"/>
        <Item SkinPath="config/b" StorageFile="b.ui" DefaultSkin=" 1"/>
        <Item SkinPath="config/c" StorageFile="c.ui" DefaultSkin="yes"/>
        <Item SkinPath="config/d" StorageFile="d.ui" DefaultSkin="1 "/>
        <Item SkinPath="config/e" StorageFile="e.ui" DefaultSkin="01"/>
        <Item SkinPath="config/f" StorageFile="f.ui"/>
        <Item StorageFile="nopath.ui" DefaultSkin="1"/>
        <Item SkinPath="config/g" DefaultSkin="1"/>
        <Item SkinPath="" StorageFile="empty.ui"/>
        <Item SkinPath="/srv/skins" StorageFile="abs.ui" DefaultSkin="1"/>
        <Other SkinPath="config/x" StorageFile="x.ui"/>)");
    SkinConfig config(m_module, 1, 1);
    EXPECT_EQ(config.LoadSkinPackages(), 1);
    // A mount path joins the base folder, SkinPath and StorageFile, and an absolute SkinPath is
    // kept as it is. Items missing SkinPath or StorageFile, or with an empty SkinPath, are not
    // mounted. The Other element is not an Item.
    const std::vector<Call> mounts = {
        {m_module, m_base + "/config/a/a.ui"}, {m_module, m_base + "/config/b/b.ui"},
        {m_module, m_base + "/config/c/c.ui"}, {m_module, m_base + "/config/d/d.ui"},
        {m_module, m_base + "/config/e/e.ui"}, {m_module, m_base + "/config/f/f.ui"},
        {m_module, "/srv/skins/abs.ui"},
    };
    EXPECT_EQ(engine.store.mounts, mounts);
    // Only an exact "1" marks a default, so " 1", "1 ", "01" and "yes" do not. A relative SkinPath
    // gives a relative default path, while an absolute one stays absolute. Skipped items mark
    // nothing, even with DefaultSkin="1".
    const std::vector<Call> defaults = {{m_module, "config/a/a.ui"},
                                        {m_module, "/srv/skins/abs.ui"}};
    EXPECT_EQ(engine.store.defaults, defaults);
}

// The names readdir gives, in its order.
std::vector<std::string> ReaddirOrder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (const dirent* e = ::readdir(dir))
        names.push_back(e->d_name);
    ::closedir(dir);
    return names;
}

TEST_F(SkinConfigTest, EverySubfolderOfConfigAddsOnePackage) {
    FakeSkinEngine engine;
    WriteConfigXml(R"(<Item SkinPath="config/listed" StorageFile="listed.ui"/>)");
    WriteFile(m_base + "/config/one/one.ui", "");
    WriteFile(m_base + "/config/one/readme.txt", "");
    WriteFile(m_base + "/config/two/first.ui", "");
    WriteFile(m_base + "/config/two/second.UI", "");
    // This folder holds only a .uix file, which does not count as a .ui package.
    MakeFolder("config/none");
    WriteFile(m_base + "/config/none/other.uix", "");
    WriteFile(m_base + "/config/stray.ui", "");  // a file in config/ is no folder
    SkinConfig config(m_module, 1, 1);
    ASSERT_EQ(config.LoadSkinPackages(), 1);

    std::vector<std::string> expected = {m_base + "/config/listed/listed.ui"};
    // Replays the folder rules in enumeration order after the listed package.
    for (const std::string& name : ReaddirOrder(m_base + "/config")) {
        const std::string folder = m_base + "/config/" + name;
        // Dot entries and plain files such as config.xml and stray.ui add nothing.
        if (name == "." || name == ".." || !std::filesystem::is_directory(folder))
            continue;
        if (name == "one")
            expected.push_back(folder + "/one.ui");
        if (name == "none")
            expected.push_back(folder + "/noui.ui");
        if (name == "two") {
            // Only the first ".ui" the enumeration returns.
            for (const std::string& file : ReaddirOrder(folder)) {
                // The extension match ignores case, so second.UI counts too, and whichever of the
                // two comes first is the one mounted.
                if (file == "first.ui" || file == "second.UI") {
                    expected.push_back(folder + "/" + file);
                    break;
                }
            }
        }
    }
    std::vector<std::string> mounted;
    for (const Call& c : engine.store.mounts)
        mounted.push_back(c.path);
    EXPECT_EQ(mounted, expected);
    // Only the listed package at index 0 carries the module. Folder packages are mounted with
    // module 0.
    for (std::size_t i = 1; i < engine.store.mounts.size(); ++i)
        EXPECT_EQ(engine.store.mounts[i].module, 0u) << "folder packages are mounted for no module";
}

TEST_F(SkinConfigTest, NoListNoItemsOrNoStoreMountsNothingAtAll) {
    FakeSkinEngine engine;
    // A folder package exists throughout, so an empty mounts list shows that a failed list also
    // stops the folder scan.
    WriteFile(m_base + "/config/one/one.ui", "");
    struct Case {
        const char* what;
        std::optional<std::string> xml;
    };
    const Case cases[] = {
        {"no config.xml", std::nullopt},
        {"empty list", "<Root.Config><Skin></Skin></Root.Config>"},
        {"items only in a later Skin",
         "<Root.Config><Skin/><Skin><Item SkinPath='config/a' StorageFile='a.ui'/></Skin>"
         "</Root.Config>"},
        {"malformed", "<Root.Config><Skin><Item SkinPath='config/a' StorageFile='a.ui'>"},
        {"not XML", std::string("\0\x01\x02 binary", 10)},
    };
    for (const Case& c : cases) {
        // Removed on every round, so the "no config.xml" case really has no file.
        std::filesystem::remove(m_base + "/config/config.xml");
        if (c.xml)
            WriteFile(m_base + "/config/config.xml", *c.xml);
        engine.store.mounts.clear();
        SkinConfig config(m_module, 1, 1);
        EXPECT_EQ(config.LoadSkinPackages(), -1) << c.what;
        EXPECT_TRUE(engine.store.mounts.empty()) << c.what;
    }
    WriteConfigXml(R"(<Item SkinPath="config/a" StorageFile="a.ui"/>)");
    // With no store, loading the list answers -1 and mounting a folder answers 0.
    engine.hasStore = false;
    SkinConfig config(m_module, 1, 1);
    EXPECT_EQ(config.LoadSkinPackages(), -1);
    EXPECT_EQ(config.MountFolderPackage(m_base + "/config/one"), 0);
    SetSkinEngineServices(nullptr);
    EXPECT_EQ(config.LoadSkinPackages(), -1);
    // Re-registered, so this engine is current again until its destructor sets the services to
    // null.
    SetSkinEngineServices(&engine);
}

TEST_F(SkinConfigTest, HostilePackageListIsRefusedAndDefaultsTakeOver) {
    FakeSkinEngine engine;
    WriteFile(m_base + "/config/one/one.ui", "");
    const std::string secret = m_tree.file("secret");
    // If the entity were resolved, SkinPath would read config/stolen. The empty mounts check shows
    // it was not.
    WriteFile(secret, "config/stolen");
    const std::string lol = "<!ENTITY lol \"lollollollollollollollollollol\">";
    const std::string cases[] = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret +
            "\">]>"
            "<Root.Config><Skin><Item SkinPath=\"&x;\" StorageFile=\"x.ui\"/></Skin></Root.Config>",
        "<!DOCTYPE r [" + lol +
            "<!ENTITY l2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]>"
            "<Root.Config><Skin><Item SkinPath=\"&l2;\" "
            "StorageFile=\"x.ui\"/></Skin></Root.Config>",
        "<Root.Config><Skin><Item SkinPath=\"config/a\" StorageFile=\"" +
            std::string(kMaxXmlBytes, 'u') + "\"/></Skin></Root.Config>",
    };
    for (const std::string& xml : cases) {
        WriteFile(m_base + "/config/config.xml", xml);
        engine.store.mounts.clear();
        engine.initialized.clear();
        SkinConfig config(m_module, 1, 1);
        // The refused list does not stop InitSkin, which still answers the engine's 5 and uses the
        // default skin folder.
        EXPECT_EQ(config.InitSkin(), 5);
        EXPECT_TRUE(engine.store.mounts.empty());
        ASSERT_EQ(engine.initialized.size(), 1u);
        EXPECT_EQ(engine.initialized[0].folder, m_base + "/config/defaultskin");
    }
}

TEST_F(SkinConfigTest, PackageListMayComeFromAPackage) {
    FakeSkinEngine engine;
    // config.xml exists only in the store's files, not on disk, so it must be read from the store
    // by its full path.
    engine.store.files[m_base + "/config/config.xml"] =
        "<Root.Config><Skin><Item SkinPath='config/p' StorageFile='p.ui' DefaultSkin='1'/>"
        "</Skin></Root.Config>";
    SkinConfig config(m_module, 1, 1);
    EXPECT_EQ(config.LoadSkinPackages(), 1);
    ASSERT_FALSE(engine.store.mounts.empty());
    EXPECT_EQ(engine.store.mounts[0].path, m_base + "/config/p/p.ui");
    // The braced list is wrapped in parentheses so its commas are not split into macro arguments.
    EXPECT_EQ(engine.store.defaults, (std::vector<Call>{{m_module, "config/p/p.ui"}}));
}

TEST_F(SkinConfigTest, MountFolderPackageAnswersTheStoresResult) {
    FakeSkinEngine engine;
    engine.store.mountResult = 42;
    SkinConfig config(m_module, 1, 1);
    // An empty folder answers 0 without mounting anything. Otherwise a mount is tried even for a
    // folder that does not exist, using the fallback name noui.ui, and the store's 42 comes back
    // unchanged.
    EXPECT_EQ(config.MountFolderPackage(""), 0);
    EXPECT_EQ(config.MountFolderPackage(m_base + "/config/absent"), 42);
    EXPECT_EQ(engine.store.mounts.back().path, m_base + "/config/absent/noui.ui");
}

TEST_F(SkinConfigTest, DepthZeroLeavesTheLibraryDepthAlone) {
    // Depth 0 keeps the module's own folder as the base and leaves the library-wide depth at 3.
    // Depth 1 then sets it to 1 and moves the base up one level.
    SetLibraryFolderDepth(3);
    SkinConfig here(m_module, 0, 1);
    EXPECT_EQ(GetLibraryFolderDepth(), 3);
    EXPECT_EQ(here.GetBaseFolder(), m_base + "/bin");
    SkinConfig up(m_module, 1, 1);
    EXPECT_EQ(GetLibraryFolderDepth(), 1);
    EXPECT_EQ(up.GetBaseFolder(), m_base);
}

}  // namespace
}  // namespace kov
