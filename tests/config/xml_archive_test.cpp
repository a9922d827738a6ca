// The XML archive: documents from disk or from the skin packages (through a private
// temporary copy), element lists along a path, attributes.
#include "config/xml_archive.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/fake_skin_engine.h"
#include "support/qt_test_app.h"

namespace kov {
namespace {

using test::FakeSkinEngine;
using test::TempDir;
using test::WriteFile;

// Two Item elements under Skin: only the first carries DefaultSkin, and the second has a non-ASCII
// Note, so attribute values are checked as UTF-8 text.
const char* const kConfigXml = R"(<?xml version="1.0" encoding="utf-8"?>
<Root.Config>
  <Skin>
    <Item SkinPath="config/blue" StorageFile="blue.ui" DefaultSkin="1"/>
    <Item SkinPath="config/red" StorageFile="red.ui" Note="皮肤"/>
  </Skin>
</Root.Config>
)";

// Files in the temporary folder, by name.
std::vector<std::string> Listing(const std::string& dir) {
    // An empty result means nothing was created in, or left behind in, the folder; the order of
    // the names is whatever directory_iterator gives.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

// Each test points TMPDIR at its own empty folder, so every temporary copy the archive makes can
// be listed and checked; TearDown puts the variable back as it was.
class XmlArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string before setenv runs, because the pointer from getenv
        // may not stay valid once the environment changes.
        const char* old = std::getenv("TMPDIR");
        m_savedTmp = old ? old : "";
        // Kept apart from m_savedTmp so that "unset" and "set to empty" are restored differently.
        m_hadTmp = old != nullptr;
        ::setenv("TMPDIR", m_tmp.path().c_str(), 1);
    }
    void TearDown() override {
        if (m_hadTmp)
            ::setenv("TMPDIR", m_savedTmp.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    TempDir m_files;  // where documents live on disk (or would)
    TempDir m_tmp;    // the user's temporary folder for this test
    std::string m_savedTmp;
    bool m_hadTmp = false;
};

// GetAttribute returns 1 and writes the value when the attribute is there, and returns 0 and
// writes the given default when it is not.
TEST_F(XmlArchiveTest, ReadsADocumentFromDisk) {
    FakeSkinEngine engine;
    const std::string path = m_files.file("config.xml");
    ASSERT_TRUE(WriteFile(path, kConfigXml));
    CXMLArchive archive;
    ASSERT_TRUE(archive.Open(path));
    const CXMLArchiveItemList items = archive.GetItemList("Root.Config/Skin/Item");
    ASSERT_EQ(items.GetCount(), 2);
    std::string value;
    EXPECT_EQ(items.GetItem(0).GetName(), "Item");
    EXPECT_EQ(items.GetItem(0).GetAttribute("StorageFile", &value, "d"), 1);
    EXPECT_EQ(value, "blue.ui");
    EXPECT_EQ(items.GetItem(1).GetAttribute("Note", &value, "d"), 1);
    EXPECT_EQ(value, "皮肤");
    // The second Item has no DefaultSkin, so the call returns 0 and the default "dflt" is written.
    EXPECT_EQ(items.GetItem(1).GetAttribute("DefaultSkin", &value, "dflt"), 0);
    EXPECT_EQ(value, "dflt");
    // A document on disk is loaded straight from its path.
    EXPECT_TRUE(Listing(m_tmp.path()).empty()) << "no temporary copy for a file on disk";
}

TEST_F(XmlArchiveTest, UsesTheEnginesDocumentWithTheLoadOptionsSet) {
    FakeSkinEngine engine;
    const std::string path = m_files.file("config.xml");
    ASSERT_TRUE(WriteFile(path, kConfigXml));
    CXMLArchive archive(0, path);
    ASSERT_TRUE(archive.IsOpen());
    ASSERT_EQ(engine.documents.size(), 1u);
    // Exactly one load-options call was made on the document, with the pair {true, false}, before
    // it loaded.
    EXPECT_EQ(engine.documents[0]->options, (std::vector<std::pair<bool, bool>>{{true, false}}));
    engine.makeDocuments = false;
    // When the open fails, the document from the earlier open is dropped as well, as the empty
    // list on the next line shows.
    EXPECT_FALSE(archive.Open(path)) << "an engine that cannot make a document";
    EXPECT_EQ(archive.GetItemList("Root.Config/Skin/Item").GetCount(), 0);
}

// The package list is read with the program's one XML document under its strict options:
// no type declaration at all (not even one without entities, which a looser reader let
// through), one root element. From disk and from a package alike.
TEST_F(XmlArchiveTest, ThePackageListGetsTheStrictRules) {
    // Each refused text is stored both on disk and under a package path, so both ways of opening
    // are held to the same rules in one pass.
    FakeSkinEngine engine;
    const std::string item = "<Skin><Item SkinPath=\"config/a\" StorageFile=\"a.ui\"/></Skin>";
    const std::pair<const char*, std::string> refused[] = {
        {"plain type declaration", "<!DOCTYPE Root.Config><Root.Config>" + item + "</Root.Config>"},
        {"internal subset without entities",
         "<!DOCTYPE Root.Config [<!ELEMENT Root.Config ANY>]><Root.Config>" + item +
             "</Root.Config>"},
        {"parameter reference",
         "<!DOCTYPE Root.Config [%p;]><Root.Config>" + item + "</Root.Config>"},
        {"two roots", "<Root.Config>" + item + "</Root.Config><Root.Config/>"},
    };
    const std::string onDisk = m_files.file("config.xml");
    const std::string packed = m_files.file("packed/config.xml");
    // The archive is fresh each round, so a refusal cannot be left over from a previous case.
    for (const auto& [what, text] : refused) {
        ASSERT_TRUE(WriteFile(onDisk, text));
        engine.store.files[packed] = text;
        CXMLArchive archive;
        EXPECT_FALSE(archive.Open(onDisk)) << what << " on disk";
        EXPECT_FALSE(archive.Open(packed)) << what << " in a package";
        // A refused open leaves no document behind, so the path finds nothing.
        EXPECT_EQ(archive.GetItemList("Root.Config/Skin/Item").GetCount(), 0) << what;
    }
    // The same item with no declaration and one root opens, which shows the refusals come from the
    // declaration or the second root and not from the item itself.
    ASSERT_TRUE(WriteFile(onDisk, "<Root.Config>" + item + "</Root.Config>"));
    CXMLArchive archive;
    ASSERT_TRUE(archive.Open(onDisk));
    EXPECT_EQ(archive.GetItemList("Root.Config/Skin/Item").GetCount(), 1);
}

// Without a skin engine nothing is read, not even a sound file on disk, and a document
// opened before is let go.
TEST_F(XmlArchiveTest, WithoutAnEngineOpeningFails) {
    FakeSkinEngine engine;
    const std::string path = m_files.file("config.xml");
    ASSERT_TRUE(WriteFile(path, kConfigXml));
    const std::string packed = m_files.file("packed/config.xml");
    engine.store.files[packed] = kConfigXml;
    CXMLArchive archive(0, path);
    ASSERT_TRUE(archive.IsOpen());

    // Removing the engine also closes the document that is already open.
    SetSkinEngineServices(nullptr);
    EXPECT_FALSE(archive.Open(path));
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_EQ(archive.GetItemList("Root.Config/Skin/Item").GetCount(), 0);
    EXPECT_FALSE(CXMLArchive(0, path).IsOpen());
    // The counter is read just before the package open: if it is unchanged afterwards, the failed
    // open did not even reserve a temporary name.
    const unsigned number = CXMLArchive::NextTempNumber();
    EXPECT_FALSE(archive.Open(packed));
    EXPECT_EQ(CXMLArchive::NextTempNumber(), number);
    EXPECT_TRUE(Listing(m_tmp.path()).empty());
    EXPECT_EQ(engine.documents.size(), 1u) << "only the first open had a document";
    // The engine is registered again before the test ends.
    SetSkinEngineServices(&engine);
}

TEST_F(XmlArchiveTest, DiskWinsOverAPackageHoldingTheSamePath) {
    FakeSkinEngine engine;
    const std::string path = m_files.file("config.xml");
    ASSERT_TRUE(WriteFile(path, kConfigXml));
    engine.store.files[path] = "<Root.Config><Skin/></Root.Config>";
    CXMLArchive archive(0, path);
    // The file on disk has two Items and the package entry at the same path has none, so a count
    // of 2 means the disk copy was read.
    EXPECT_EQ(archive.GetItemList("Root.Config/Skin/Item").GetCount(), 2);
}

TEST_F(XmlArchiveTest, PackageCopyIsPrivateTemporaryAndNamedByTheCounter) {
    FakeSkinEngine engine;
    const std::string path = m_files.file("packed/config.xml");  // not on disk
    engine.store.files[path] = kConfigXml;
    // Two rounds show that every copy takes the number NextTempNumber reported and then moves the
    // counter up by one.
    for (int round = 0; round < 2; ++round) {
        const unsigned number = CXMLArchive::NextTempNumber();
        CXMLArchive archive(0, path);
        ASSERT_TRUE(archive.IsOpen());
        EXPECT_EQ(archive.GetItemList("Root.Config/Skin/Item").GetCount(), 2);
        const auto& loads = engine.documents.back()->loads;
        ASSERT_EQ(loads.size(), 1u);
        char expected[32];
        std::snprintf(expected, sizeof expected, "~xm%X.TMP", number);
        EXPECT_EQ(loads[0].path, m_tmp.file(expected));
        // The fake engine recorded these facts at load time: a regular file, not a symlink, with
        // mode 0600.
        EXPECT_TRUE(loads[0].regularFile) << "it existed during the load";
        EXPECT_FALSE(loads[0].symlink);
        EXPECT_EQ(loads[0].mode, 0600u);
        EXPECT_EQ(CXMLArchive::NextTempNumber(), number + 1);
        EXPECT_TRUE(Listing(m_tmp.path()).empty()) << "and is gone afterwards";
    }
    // 10000 is 0x2710 in hex.
    EXPECT_EQ(CXMLArchive::TempFileName("~xm", 10000), "~xm2710.TMP");
    // Only the first three characters of the prefix and the low four hex digits are kept: "~xmore"
    // becomes "~xm", and 0x1ABCD becomes "ABCD".
    EXPECT_EQ(CXMLArchive::TempFileName("~xmore", 0x1ABCD), "~xmABCD.TMP");
}

// A symlink sits at the next number and a plain file at the one after it, so the copy must land at
// number + 2 without writing through the link or deleting either file.
TEST_F(XmlArchiveTest, PlantedFilesAtTheNextNameAreSkippedAndLeftAlone) {
    FakeSkinEngine engine;
    const std::string path = m_files.file("packed/config.xml");
    engine.store.files[path] = kConfigXml;
    const unsigned number = CXMLArchive::NextTempNumber();
    const std::string victim = m_files.file("victim");
    ASSERT_TRUE(WriteFile(victim, "precious"));
    const std::string planted = m_tmp.file(CXMLArchive::TempFileName("~xm", number));
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    const std::string squatter = m_tmp.file(CXMLArchive::TempFileName("~xm", number + 1));
    ASSERT_TRUE(WriteFile(squatter, "not mine"));

    CXMLArchive archive(0, path);
    ASSERT_TRUE(archive.IsOpen());
    EXPECT_EQ(engine.documents.back()->loads.at(0).path,
              m_tmp.file(CXMLArchive::TempFileName("~xm", number + 2)));
    std::string contents;
    // The stream operator reads the first word only, which is enough for the one-word contents.
    std::ifstream(victim) >> contents;
    EXPECT_EQ(contents, "precious");
    struct stat st {};
    EXPECT_EQ(::lstat(planted.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(::lstat(squatter.c_str(), &st), 0) << "someone else's file is not deleted";
}

// The copy is made, then loaded again by its name: only where no other user can move or
// replace names. A shared folder is taken when it is sticky, as /tmp is.
TEST_F(XmlArchiveTest, PackageCopyOnlyWhereOthersCannotReplaceIt) {
    FakeSkinEngine engine;
    const std::string path = m_files.file("packed/config.xml");
    engine.store.files[path] = kConfigXml;
    const std::string shared = m_tmp.file("shared");
    std::filesystem::create_directory(shared);
    ::setenv("TMPDIR", shared.c_str(), 1);
    struct Case {
        const char* name;
        mode_t mode;
        bool copied;
    } cases[] = {
        {"the user's own", 0700, true},
        {"everybody may write to it", 0777, false},
        {"everybody may write to it, sticky", 01777, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
        const unsigned number = CXMLArchive::NextTempNumber();
        CXMLArchive archive(0, path);
        EXPECT_EQ(archive.IsOpen(), c.copied);
        // The counter moves only when the folder is accepted and a copy is made.
        EXPECT_EQ(CXMLArchive::NextTempNumber(), c.copied ? number + 1 : number);
        EXPECT_TRUE(Listing(shared).empty());
    }
}

// Neither the disk nor the package store holds the path, so the open fails before any temporary
// name is taken.
TEST_F(XmlArchiveTest, AbsentEverywhereFailsWithoutTouchingTheTemporaryFolder) {
    FakeSkinEngine engine;
    const unsigned number = CXMLArchive::NextTempNumber();
    CXMLArchive archive(0, m_files.file("nowhere.xml"));
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_EQ(archive.GetItemList("Root.Config/Skin/Item").GetCount(), 0);
    EXPECT_EQ(CXMLArchive::NextTempNumber(), number);
    EXPECT_TRUE(Listing(m_tmp.path()).empty());
    // The same open also fails with no package store, and again with no engine at all.
    engine.hasStore = false;
    EXPECT_FALSE(archive.Open(m_files.file("nowhere.xml")));
    SetSkinEngineServices(nullptr);
    EXPECT_FALSE(archive.Open(m_files.file("nowhere.xml"))) << "no engine, no packages";
    SetSkinEngineServices(&engine);
}

TEST_F(XmlArchiveTest, TooLongTemporaryFolderFailsTheOpen) {
    FakeSkinEngine engine;
    const std::string path = m_files.file("packed/config.xml");
    engine.store.files[path] = kConfigXml;
    // Segments of 40 characters are added until the path is at least 300 characters long.
    std::string deep = m_tmp.path();
    while (deep.size() < 300)
        deep += "/" + std::string(40, 'd');
    std::filesystem::create_directories(deep);
    ::setenv("TMPDIR", deep.c_str(), 1);
    CXMLArchive archive(0, path);
    // Nothing is created in the deep folder even though the open fails there.
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_TRUE(Listing(deep).empty());
}

TEST_F(XmlArchiveTest, MalformedDocumentLeavesNoDocument) {
    FakeSkinEngine engine;
    const std::string good = m_files.file("good.xml");
    const std::string bad = m_files.file("bad.xml");
    ASSERT_TRUE(WriteFile(good, kConfigXml));
    // The Item element is never closed, so the document is malformed.
    ASSERT_TRUE(WriteFile(bad, "<Root.Config><Skin><Item SkinPath='x'></Skin>"));
    CXMLArchive archive(0, good);
    // This list is taken while the good document is open and is read again after the failed open.
    const CXMLArchiveItemList before = archive.GetItemList("Root.Config/Skin/Item");
    EXPECT_FALSE(archive.Open(bad));
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_EQ(archive.GetItemList("Root.Config/Skin/Item").GetCount(), 0);
    // Lists taken earlier keep their elements.
    std::string value;
    EXPECT_EQ(before.GetItem(1).GetAttribute("SkinPath", &value, ""), 1);
    EXPECT_EQ(value, "config/red");
}

// At each level the walk takes the first element with the segment's name and never goes back to
// try its siblings.
TEST_F(XmlArchiveTest, ItemListFollowsTheFirstElementOfEachSegment) {
    FakeSkinEngine engine;
    const std::string path = m_files.file("walk.xml");
    ASSERT_TRUE(WriteFile(path, R"(<Root.Config>
  <Skin/>
  <Skin><Item SkinPath="late"/></Skin>
  <Other><Item SkinPath="other"/></Other>
</Root.Config>)"));
    ASSERT_TRUE(WriteFile(m_files.file("two.xml"), R"(<Top>
  <Root.Config><Skin><Item a="1"/><Item a="2"/></Skin><Skin><Item a="3"/></Skin></Root.Config>
  <Root.Config><Skin><Item a="4"/></Skin></Root.Config>
</Top>)"));
    CXMLArchive first(0, path);
    ASSERT_TRUE(first.IsOpen());
    EXPECT_EQ(first.GetItemList("Root.Config/Skin/Item").GetCount(), 0)
        << "the first Skin has no Item; later ones are not looked at";
    EXPECT_EQ(first.GetItemList("Root.Config/Other/Item").GetCount(), 1);
    CXMLArchive archive(0, m_files.file("two.xml"));
    ASSERT_TRUE(archive.IsOpen());

    // The prefix is 23 characters, so the padding brings the path to exactly 2048. The empty
    // segment ends the walk before the x's are matched, yet one more x gives 0, so the length is
    // checked before the walk starts.
    const std::string pad2048 = "Root.Config/Skin/Item//" + std::string(2048 - 23, 'x');
    struct Case {
        std::string path;
        int count;
    };
    const Case cases[] = {
        {"Root.Config/Skin/Item", 2},    // only the first Skin of the first Root.Config
        {"Root.Config\\Skin\\Item", 2},  // either separator
        {"Root.Config/Skin\\Item", 2},
        {"Root.Config", 2},             // a single segment: every such element
        {"Root.Config/", 2},            // an empty segment ends the walk
        {"Root.Config/Skin//Item", 2},  // ... and so here the Skin list stands
        {"Root.Config/Nope/Item", 0},
        {"Nope/Skin/Item", 0},
        {"/Root.Config/Skin", 0},  // an empty first segment names nothing
        {"", 0},
        {pad2048, 2},        // 2048 units are still read
        {pad2048 + "x", 0},  // 2049 are not
    };
    for (const Case& c : cases)
        EXPECT_EQ(archive.GetItemList(c.path).GetCount(), c.count) << c.path.substr(0, 40);

    // The limit counts UTF-16 units, not bytes: 2000 three-byte characters are 2000 units.
    const std::string cjk = "Root.Config/Skin/Item//";
    std::string wide = cjk;
    while (wide.size() < cjk.size() + 3 * 2000)
        wide += "皮";
    EXPECT_EQ(archive.GetItemList(wide).GetCount(), 2);
}

TEST_F(XmlArchiveTest, ItemsAndAttributesAtTheEdges) {
    FakeSkinEngine engine;
    // The fake engine reports Size as an attribute whose value is not text.
    engine.nonTextAttributes = {"Size"};
    const std::string path = m_files.file("edges.xml");
    ASSERT_TRUE(WriteFile(path, R"(<Root.Config><Skin><Item Size="12" SkinPath="p"/></Skin>
</Root.Config>)"));
    CXMLArchiveItemList items;
    {
        CXMLArchive archive(0, path);
        items = archive.GetItemList("Root.Config/Skin/Item");
    }
    // The list outlives its archive.
    ASSERT_EQ(items.GetCount(), 1);
    const CXMLArchiveItem item = items.GetItem(0);
    std::string out = "before";
    EXPECT_EQ(item.GetAttribute("Size", &out, "dflt"), 0) << "present but not text";
    EXPECT_EQ(out, "dflt");
    out = "before";
    // Unlike a missing attribute, an empty name returns 0 without writing the default.
    EXPECT_EQ(item.GetAttribute("", &out, "dflt"), 0);
    EXPECT_EQ(out, "before") << "an empty name leaves the output alone";
    EXPECT_EQ(item.GetAttribute("SkinPath", &out, "dflt"), 1);
    EXPECT_EQ(out, "p");
    // -1, one past the last index, and a far index all give an empty item, whose lookups return
    // the default.
    for (int index : {-1, 1, 100}) {
        const CXMLArchiveItem none = items.GetItem(index);
        EXPECT_TRUE(none.IsEmpty());
        out = "before";
        EXPECT_EQ(none.GetAttribute("SkinPath", &out, "dflt"), 0);
        EXPECT_EQ(out, "dflt");
    }
}

TEST_F(XmlArchiveTest, RelativePathStartsAtTheModulesFolder) {
    FakeSkinEngine engine;
    ASSERT_TRUE(WriteFile(m_files.file("bin/data/config.xml"), kConfigXml));
    // A relative path is resolved against the folder of the module's file, so "data/config.xml"
    // becomes bin/data/config.xml.
    const ModuleHandle module = RegisterModule(m_files.file("bin/kov-udisk"));
    CXMLArchive archive(module, "data/config.xml");
    EXPECT_TRUE(archive.IsOpen());
    EXPECT_EQ(archive.GetPath(), m_files.file("bin/data/config.xml"));
    CXMLArchive empty(module, "");
    EXPECT_FALSE(empty.IsOpen());
}

// In a fresh process the first temporary copy is number 10000.
int FirstTemporaryNumberInAFreshProcess() {
    TempDir tmp, files;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    FakeSkinEngine engine;
    const std::string path = files.file("config.xml");
    engine.store.files[path] = kConfigXml;
    if (CXMLArchive::NextTempNumber() != 10000)
        return 1;
    CXMLArchive archive(0, path);
    if (!archive.IsOpen() || engine.documents.empty())
        return 2;
    // The first number, 10000, appears in the name as 2710, its hex form.
    if (engine.documents[0]->loads.at(0).path != tmp.file("~xm2710.TMP"))
        return 3;
    return 0;
}

TEST(XmlArchiveDeathTest, CounterStartsAt10000) {
    // The threadsafe style runs the test binary again from the start for the child, so the counter
    // begins at its initial value even though earlier tests in this process moved it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::_Exit ends the child at once with the helper's code; the empty pattern accepts any
    // output on stderr.
    EXPECT_EXIT(std::_Exit(FirstTemporaryNumberInAFreshProcess()), ::testing::ExitedWithCode(0),
                "");
}

}  // namespace
}  // namespace kov
