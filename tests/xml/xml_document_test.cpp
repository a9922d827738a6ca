// XML documents on pugixml, shared by the configuration and the skin engine: malformed and
// hostile input is refused cleanly, nothing outside the document is ever read, the load
// options mean what they say, and what is accepted is read faithfully.
#include "xml/xml_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_dir.h"

namespace kov {
namespace {

std::string FirstAttribute(const XmlDocument& doc, const char* element, const char* name) {
    const auto list = doc.ElementsByName(element);
    if (list->Length() < 1)
        return "<no element>";
    XmlValue value;
    if (!list->Item(0)->GetAttribute(name, &value))
        return "<no attribute>";
    return value.text;
}

bool LoadText(XmlDocument& doc, const std::string& text) {
    test::TempDir dir;
    if (!test::WriteFile(dir.file("d.xml"), text))
        return false;
    return doc.Load(dir.file("d.xml"));
}

struct Case {
    const char* name;
    std::string text;
    bool loads;
};

TEST(XmlDocument, HostileDocumentsAreRefusedAndNothingOutsideIsRead) {
    // A FIFO: anything that tried to read it would hang the test instead of failing it.
    test::TempDir dir;
    const std::string fifo = dir.file("secret.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"&lol" +
                  (i > 1 ? std::to_string(i - 1) : std::string()) + ";&lol" +
                  (i > 1 ? std::to_string(i - 1) : std::string()) + ";\">\n";
    laughs += "]>\n<lolz a=\"&lol9;\"/>";
    const Case cases[] = {
        {"entity expansion", laughs, false},
        {"external entity",
         "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r a=\"&x;\"/>", false},
        {"external entity from a pipe",
         "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + fifo + "\">]><r a=\"&x;\">&x;</r>", false},
        {"parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"http://x/p\"> %p;]><r/>", false},
        {"parameter entity from a pipe",
         "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + fifo + "\"> %p;]><r/>", false},
        {"external DTD", "<!DOCTYPE r SYSTEM \"http://example.invalid/r.dtd\"><r/>", false},
        {"external DTD from a pipe", "<!DOCTYPE r SYSTEM \"file://" + fifo + "\"><r/>", false},
        {"public DTD", "<!DOCTYPE r PUBLIC \"-//x//y\" \"http://x/r.dtd\"><r/>", false},
        {"plain doctype by default", "<!DOCTYPE r><r/>", false},
        {"two roots", "<r/><r/>", false},
        {"no root", "<?xml version=\"1.0\"?><!-- nothing -->", false},
        {"unclosed", "<r><a></r>", false},
        {"unclosed attribute", "<r a='x></r>", false},
        {"text only", "hello", false},
        {"garbage", std::string("\x00\xff\xfe<<\x01", 6), false},
        {"empty", "", false},
        {"good", "<r><a v=\"1\"/></r>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = NewXmlDocument();
        doc->SetLoadOptions(true, false);
        EXPECT_EQ(LoadText(*doc, c.text), c.loads);
        if (!c.loads) {
            EXPECT_EQ(doc->ElementsByName("r")->Length(), 0);
        }
    }
}

TEST(XmlDocument, EntitiesAreNeverExpandedBeyondThePredefinedOnes) {
    auto doc = NewXmlDocument();
    ASSERT_TRUE(LoadText(*doc, "<r a=\"&lt;&#x41;&amp;\" b=\"&xxe;\"/>"));
    EXPECT_EQ(FirstAttribute(*doc, "r", "a"), "<A&");
    EXPECT_EQ(FirstAttribute(*doc, "r", "b"), "&xxe;");
}

TEST(XmlDocument, LoadOptions) {
    auto doc = NewXmlDocument();
    doc->SetLoadOptions(true, true);
    EXPECT_TRUE(LoadText(*doc, "<!DOCTYPE r><r a=\"1\"/>"));
    EXPECT_FALSE(LoadText(*doc, "<!DOCTYPE r [<!ENTITY e \"x\">]><r/>"));
    EXPECT_FALSE(LoadText(*doc, "<!DOCTYPE r SYSTEM \"r.dtd\"><r/>"));
    // Even an allowed type declaration carries no internal subset, declarations or not.
    EXPECT_FALSE(LoadText(*doc, "<!DOCTYPE r [<!ELEMENT r ANY>]><r/>"));
    EXPECT_FALSE(LoadText(*doc, "<!DOCTYPE r [%p;]><r/>"));
    // Unknown references stay text; predefined ones and character references are decoded.
    ASSERT_TRUE(LoadText(*doc, "<!DOCTYPE r><r a=\"&lol9;&amp;&#x76AE;\"/>"));
    EXPECT_EQ(FirstAttribute(*doc, "r", "a"), "&lol9;&皮");
    // Lenient: the first of several roots stands for the document.
    doc->SetLoadOptions(false, false);
    ASSERT_TRUE(LoadText(*doc, "<r a=\"1\"><i/></r><r a=\"2\"><i/><i/></r>"));
    EXPECT_EQ(doc->ElementsByName("r")->Length(), 1);
    EXPECT_EQ(doc->ElementsByName("i")->Length(), 1);
    EXPECT_EQ(FirstAttribute(*doc, "r", "a"), "1");
}

TEST(XmlDocument, AFailedLoadDropsThePreviousDocument) {
    auto doc = NewXmlDocument();
    ASSERT_TRUE(LoadText(*doc, "<r/>"));
    EXPECT_EQ(doc->ElementsByName("r")->Length(), 1);
    EXPECT_FALSE(LoadText(*doc, "<r>"));
    EXPECT_EQ(doc->ElementsByName("r")->Length(), 0);
}

TEST(XmlDocument, FilesThatAreNotSmallRegularFilesAreRefused) {
    test::TempDir dir;
    auto doc = NewXmlDocument();
    EXPECT_FALSE(doc->Load(dir.file("missing.xml")));
    EXPECT_FALSE(doc->Load(dir.path()));
    EXPECT_FALSE(doc->Load("/dev/zero"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(doc->Load(dir.file("fifo")));  // and does not wait for a writer
    std::string big = "<r>";
    big.append(kMaxXmlBytes, ' ');
    big += "</r>";
    ASSERT_TRUE(test::WriteFile(dir.file("big.xml"), big));
    EXPECT_FALSE(doc->Load(dir.file("big.xml")));
}

TEST(XmlDocument, LargeAttributesAndUtf16DocumentsAreReadFaithfully) {
    const std::string value(1 << 20, 'v');
    auto doc = NewXmlDocument();
    ASSERT_TRUE(LoadText(*doc, "<Root.Config><Item SkinPath=\"" + value + "\"/></Root.Config>"));
    EXPECT_EQ(FirstAttribute(*doc, "Item", "SkinPath").size(), value.size());

    const std::u16string text = u"\uFEFF<Root.Config><Item SkinPath=\"皮肤\"/></Root.Config>";
    ASSERT_TRUE(LoadText(*doc, std::string(reinterpret_cast<const char*>(text.data()),
                                           text.size() * sizeof(char16_t))));
    EXPECT_EQ(FirstAttribute(*doc, "Item", "SkinPath"), "皮肤");
}

TEST(XmlDocument, DeepNestingNeitherCrashesNorLosesElements) {
    const int depth = 200000;
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<e>";
    for (int i = 0; i < depth; ++i)
        text += "</e>";
    auto doc = NewXmlDocument();
    ASSERT_TRUE(LoadText(*doc, text));
    EXPECT_EQ(doc->ElementsByName("e")->Length(), depth);
    EXPECT_EQ(doc->ElementsByName("e")->Item(depth - 1)->ElementsByName("e")->Length(), 0);
}

TEST(XmlDocument, NodesAnswerTheArchivesQuestions) {
    auto doc = NewXmlDocument();
    ASSERT_TRUE(LoadText(*doc,
                         "<Root.Config><Skin><Item SkinPath=\"a\"/><x><Item SkinPath=\"b\"/></x>"
                         "</Skin><Skin><Item/></Skin></Root.Config>"));
    const auto skins = doc->ElementsByName("Skin");
    ASSERT_EQ(skins->Length(), 2);
    const auto first = skins->Item(0);
    EXPECT_TRUE(first->IsElement());
    EXPECT_EQ(first->Name(), "Skin");
    const auto items = first->ElementsByName("Item");
    ASSERT_EQ(items->Length(), 2);
    XmlValue value;
    ASSERT_TRUE(items->Item(1)->GetAttribute("SkinPath", &value));
    EXPECT_TRUE(value.isText);
    EXPECT_EQ(value.text, "b");
    EXPECT_FALSE(items->Item(0)->GetAttribute("Missing", &value));
    EXPECT_EQ(items->Item(2), nullptr);
    EXPECT_EQ(items->Item(-1), nullptr);
    // Lists keep the document alive after the document object is gone.
    doc.reset();
    EXPECT_EQ(items->Item(0)->Name(), "Item");
}

TEST(XmlDocument, ElementsComeInDocumentOrderAtAnyDepth) {
    auto doc = NewXmlDocument();
    ASSERT_TRUE(LoadText(
        *doc, R"(<R><Item n="1"><Item n="2"/></Item><X><Item n="3"/></X><Item n="4"/></R>)"));
    const auto all = doc->ElementsByName("Item");
    ASSERT_EQ(all->Length(), 4);
    for (int i = 0; i < 4; ++i) {
        XmlValue v;
        ASSERT_TRUE(all->Item(i)->GetAttribute("n", &v));
        EXPECT_EQ(v.text, std::to_string(i + 1));
    }
    // Inside an element: only what lies below it, never the element itself.
    EXPECT_EQ(all->Item(0)->ElementsByName("Item")->Length(), 1);
}

TEST(XmlDocument, PackagedDocumentsAreReadWhenNotOnDisk) {
    test::TempDir dir;
    auto doc = NewXmlDocument([&dir](const std::string& path, std::string* bytes) {
        if (path != dir.file("packed.xml"))
            return false;
        *bytes = "<r a=\"packed\"/>";
        return true;
    });
    EXPECT_TRUE(doc->Load(dir.file("packed.xml")));
    EXPECT_EQ(FirstAttribute(*doc, "r", "a"), "packed");
    EXPECT_FALSE(doc->Load(dir.file("other.xml")));
    // A file on disk is read from disk; an unreadable one does not fall back.
    ASSERT_TRUE(test::WriteFile(dir.file("packed.xml"), "<r a=\"disk\"/>"));
    EXPECT_TRUE(doc->Load(dir.file("packed.xml")));
    EXPECT_EQ(FirstAttribute(*doc, "r", "a"), "disk");
}

}  // namespace
}  // namespace kov
