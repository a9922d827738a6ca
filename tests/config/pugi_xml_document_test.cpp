// Our own XML document on pugixml: malformed and hostile input is refused cleanly, nothing
// outside the document is ever read, and what is accepted is read faithfully.
#include "config/pugi_xml_document.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/qt_test_app.h"

namespace kov {
namespace {

using test::TempDir;
using test::WriteFile;

// Builds the entity-expansion document. lol1 holds ten &lol; references and each lolN holds ten of
// lol(N-1), so &lol9; would expand to 10^9 copies of "lol" (about 3 GB), while the text itself
// stays under a kilobyte.
std::string BillionLaughs() {
    std::string s = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        s += " <!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            s += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        s += "\">\n";
    }
    s += "]>\n<Root.Config><Skin><Item SkinPath=\"&lol9;\"/></Skin></Root.Config>\n";
    return s;
}

class PugiXmlDocumentTest : public ::testing::Test {
protected:
    // Writes the text to doc.xml and loads it into a new document, so each call starts from an
    // empty parser. Answers false if either the write or the load fails.
    bool LoadText(const std::string& text) {
        const std::string path = m_dir.file("doc.xml");
        if (!WriteFile(path, text))
            return false;
        // m_doc is replaced before Load, so after a refused load the test can still query the
        // document that refused it.
        m_doc = CreatePugiXmlDocument();
        return m_doc->Load(path);
    }
    TempDir m_dir;
    std::shared_ptr<XmlDocument> m_doc;
};

TEST_F(PugiXmlDocumentTest, RefusesMalformedAndHostileDocuments) {
    // A FIFO: anything that tried to read it would hang the test instead of failing it.
    const std::string fifo = m_dir.file("secret.fifo");
    // The FIFO must exist before the cases are built, because four of them name its path.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"text only", "hello"},
        {"unclosed tags", "<Root.Config><Skin><Item SkinPath='a'>"},
        {"mismatched tags", "<Root.Config><Skin></Root.Config></Skin>"},
        {"unclosed attribute", "<Root.Config a='x></Root.Config>"},
        {"two roots", "<a/><b/>"},
        {"billion laughs", BillionLaughs()},
        {"external entity from a file",
         "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + fifo + "\">]><r a=\"&x;\">&x;</r>"},
        {"external entity from the network",
         "<!DOCTYPE r [<!ENTITY x SYSTEM \"http://198.51.100.1/x\">]><r>&x;</r>"},
        {"parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + fifo + "\"> %p;]><r/>"},
        {"external DTD", "<!DOCTYPE r SYSTEM \"file://" + fifo + "\"><r/>"},
        {"public DTD", "<!DOCTYPE r PUBLIC \"-//x//y\" \"http://198.51.100.1/d.dtd\"><r/>"},
    };
    for (const auto& [what, text] : cases) {
        EXPECT_FALSE(LoadText(text)) << what;
        // A refused document must expose no elements at all, not a partial tree up to the point of
        // the error.
        EXPECT_EQ(m_doc->ElementsByName("Item")->Length(), 0) << what;
        EXPECT_EQ(m_doc->ElementsByName("r")->Length(), 0) << what;
    }
}

TEST_F(PugiXmlDocumentTest, RefusesFilesBeyondTheSizeLimitAndNonFiles) {
    std::string big = "<r a=\"";
    // The attribute value alone is kMaxXmlDocumentBytes long, so with the tags around it the file
    // is just past the limit.
    big += std::string(kMaxXmlDocumentBytes, 'a');
    big += "\"/>";
    EXPECT_FALSE(LoadText(big));
    auto doc = CreatePugiXmlDocument();
    EXPECT_FALSE(doc->Load(m_dir.path())) << "a folder";
    EXPECT_FALSE(doc->Load(m_dir.file("missing.xml")));
    // A folder, a missing file and a character device must all be refused. Reading /dev/zero to
    // its end would never finish.
    EXPECT_FALSE(doc->Load("/dev/zero"));
}

TEST_F(PugiXmlDocumentTest, ReadsLargeAttributesAndDeepNestingFaithfully) {
    const std::string value(1 << 20, 'v');
    ASSERT_TRUE(
        LoadText("<Root.Config><Skin><Item SkinPath=\"" + value + "\"/></Skin></Root.Config>"));
    auto item = m_doc->ElementsByName("Item")->Item(0);
    ASSERT_NE(item, nullptr);
    XmlValue v;
    ASSERT_TRUE(item->GetAttribute("SkinPath", &v));
    EXPECT_TRUE(v.isText);
    EXPECT_EQ(v.text.size(), value.size());

    // Far deeper than any stack would take by recursion.
    constexpr int kDepth = 200000;
    std::string deep;
    for (int i = 0; i < kDepth; ++i)
        deep += "<d>";
    deep += "<Item/>";
    for (int i = 0; i < kDepth; ++i)
        deep += "</d>";
    ASSERT_TRUE(LoadText(deep));
    EXPECT_EQ(m_doc->ElementsByName("Item")->Length(), 1);
    EXPECT_EQ(m_doc->ElementsByName("d")->Length(), kDepth);
}

TEST_F(PugiXmlDocumentTest, KeepsUnknownReferencesAsTextAndAcceptsAPlainDoctype) {
    // &lol9; is not declared here, so it must stay as literal text. The predefined &amp; and the
    // character reference &#x76AE; are decoded.
    ASSERT_TRUE(
        LoadText("<!DOCTYPE Root.Config><Root.Config><Item a=\"&lol9;&amp;&#x76AE;\"/>"
                 "</Root.Config>"));
    XmlValue v;
    ASSERT_TRUE(m_doc->ElementsByName("Item")->Item(0)->GetAttribute("a", &v));
    EXPECT_EQ(v.text, "&lol9;&皮");
}

TEST_F(PugiXmlDocumentTest, ListsElementsInDocumentOrderAtAnyDepth) {
    ASSERT_TRUE(
        LoadText(R"(<R><Item n="1"><Item n="2"/></Item><X><Item n="3"/></X><Item n="4"/></R>)"));
    auto all = m_doc->ElementsByName("Item");
    ASSERT_EQ(all->Length(), 4);
    for (int i = 0; i < 4; ++i) {
        XmlValue v;
        ASSERT_TRUE(all->Item(i)->GetAttribute("n", &v));
        EXPECT_EQ(v.text, std::to_string(i + 1));
    }
    // Indexes past either end answer null instead of failing.
    EXPECT_EQ(all->Item(4), nullptr);
    EXPECT_EQ(all->Item(-1), nullptr);
    // Inside an element: only what lies below it.
    auto inner = all->Item(0)->ElementsByName("Item");
    ASSERT_EQ(inner->Length(), 1);
    EXPECT_EQ(all->Item(0)->Name(), "Item");
    XmlValue v;
    EXPECT_FALSE(all->Item(0)->GetAttribute("missing", &v));
}

TEST_F(PugiXmlDocumentTest, DecodesUtf16Documents) {
    // Starts with a byte-order mark. The bytes are UTF-16 in the machine's own byte order, and the
    // attribute must come back as UTF-8.
    const std::u16string text = u"\uFEFF<Root.Config><Item SkinPath=\"皮肤\"/></Root.Config>";
    // Copies the raw code units as bytes, two bytes per unit.
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    ASSERT_TRUE(LoadText(bytes));
    XmlValue v;
    ASSERT_TRUE(m_doc->ElementsByName("Item")->Item(0)->GetAttribute("SkinPath", &v));
    EXPECT_EQ(v.text, "皮肤");
}

}  // namespace
}  // namespace kov
