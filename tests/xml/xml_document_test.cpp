// XML documents, shared by the configuration and the skin engine, on pugixml (Linux) and on
// XmlLite (Windows, run under Wine) alike: malformed and hostile input is refused cleanly,
// nothing outside the document is ever read, the load options mean what they say, and what
// is accepted is read faithfully.
#include "xml/xml_document.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cstdint>
#include <string>

#include "support/temp_dir.h"

namespace kov {
namespace {

// A pipe that no one writes to, by a path: whatever opened it to read would wait forever
// instead of failing. A FIFO on Linux; on Windows the server end of a named pipe.
class IdlePipe {
public:
#ifdef _WIN32
    explicit IdlePipe(const test::TempDir&) {
        m_path = "\\\\.\\pipe\\kov-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(++s_count);
        m_pipe = ::CreateNamedPipeA(m_path.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0,
                                    0, nullptr);
    }
    ~IdlePipe() {
        if (m_pipe != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_pipe);
    }
    bool Made() const {
        return m_pipe != INVALID_HANDLE_VALUE;
    }
#else
    explicit IdlePipe(const test::TempDir& dir) : m_path(dir.file("secret.fifo")) {
        m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
    }
    bool Made() const {
        return m_made;
    }
#endif
    IdlePipe(const IdlePipe&) = delete;
    IdlePipe& operator=(const IdlePipe&) = delete;
    const std::string& path() const {
        return m_path;
    }

private:
    std::string m_path;
#ifdef _WIN32
    HANDLE m_pipe = INVALID_HANDLE_VALUE;
    static inline int s_count = 0;
#else
    bool m_made = false;
#endif
};

// A device that reads without end.
#ifdef _WIN32
constexpr const char* kEndlessDevice = "NUL";
#else
constexpr const char* kEndlessDevice = "/dev/zero";
#endif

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
    // Anything that tried to read the pipe would hang the test instead of failing it.
    test::TempDir dir;
    const IdlePipe pipe(dir);
    ASSERT_TRUE(pipe.Made());
    const std::string fifo = pipe.path();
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

// The text of a UTF-16 or UTF-32 document, in either byte order, with or without its mark.
std::string Encode(const std::u32string& text, int unitBytes, bool bigEndian, bool mark) {
    std::u32string units = mark ? U"\uFEFF" + text : text;
    std::string out;
    auto put = [&](std::uint32_t unit) {
        for (int i = 0; i < unitBytes; ++i) {
            const int shift = 8 * (bigEndian ? unitBytes - 1 - i : i);
            out += static_cast<char>((unit >> shift) & 0xFF);
        }
    };
    for (char32_t c : units) {
        if (unitBytes == 2 && c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

TEST(XmlDocument, DocumentsReadAlikeWhateverTheirEncodingAndForm) {
    const std::u32string skin = U"<r a=\"\u76AE\U0001F600\"/>";
    const std::string expected = "\xe7\x9a\xae\xf0\x9f\x98\x80";
    struct Read {
        const char* name;
        std::string text;
        std::string value;  // of the attribute a of the first element r
    };
    const Read cases[] = {
        // The encoding is guessed from the first bytes; a declaration never decides, except
        // that it can name Latin-1.
        {"UTF-8 with its mark", "\xEF\xBB\xBF<r a=\"" + expected + "\"/>", expected},
        {"UTF-16LE with its mark", Encode(skin, 2, false, true), expected},
        {"UTF-16BE with its mark", Encode(skin, 2, true, true), expected},
        {"UTF-16LE without", Encode(skin, 2, false, false), expected},
        {"UTF-16BE without", Encode(skin, 2, true, false), expected},
        {"UTF-32LE with its mark", Encode(skin, 4, false, true), expected},
        {"UTF-32BE without", Encode(skin, 4, true, false), expected},
        {"Latin-1 by declaration",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"caf\xe9\"/>", "caf\xc3\xa9"},
        {"declared otherwise, read as UTF-8",
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"" + expected + "\"/>", expected},
        // An "&" that starts no predefined entity or character reference is text.
        {"loose ampersands", "<r a=\"Tom & Jerry &c; &#bad; &; &&amp; &#x41;&#66;\"/>",
         "Tom & Jerry &c; &#bad; &; && AB"},
        {"loose ampersand in text", "<r a=\"1\">fish & chips &nbsp;</r>", "1"},
        {"ampersands in comments and CDATA", "<r a=\"1\"><![CDATA[&amp; &x;]]><!-- &x; --></r>",
         "1"},
        // Around the one root: comments, instructions, text; a NUL ends the document.
        {"beside the root", "<!-- c --><?pi x?>text<r a=\"1\"/>tail<!-- d -->", "1"},
        {"a NUL ends the document", std::string("<r a=\"1\"/>\0<r a=\"2\"/>", 21), "1"},
        // Attribute values are normalised: white space and line ends become spaces.
        {"white space in a value", "<r a=\"x\ty\nz\r\nw\"/>", "x y z w"},
        {"quotes in a value", "<r a='say \"hi\"' b=\"it's\"/>", "say \"hi\""},
    };
    for (const Read& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = NewXmlDocument();
        ASSERT_TRUE(LoadText(*doc, c.text));
        EXPECT_EQ(FirstAttribute(*doc, "r", "a"), c.value);
    }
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
    EXPECT_FALSE(doc->Load(kEndlessDevice));
    const IdlePipe pipe(dir);
    ASSERT_TRUE(pipe.Made());
    EXPECT_FALSE(doc->Load(pipe.path()));  // and does not wait for a writer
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
