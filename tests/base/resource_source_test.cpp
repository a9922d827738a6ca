// Image sources: one parser for the program and the skin engine. The cases where the two
// used to disagree (a module handle of 0, the bare scheme) are in the tables.
#include "base/resource_source.h"

#include <gtest/gtest.h>

namespace kov {
namespace {

TEST(ResourceSource, ParsesModuleTypeAndId) {
    struct Case {
        const char* source;
        bool ok;
        std::uintptr_t module;
        const char* type;
        int id;
    };
    const Case cases[] = {
        {"res://12/PNG/206", true, 12, "PNG", 206},
        {"RES://42/PNG/0", true, 42, "PNG", 0},
        {"Res://7/ICON/128", true, 7, "ICON", 128},
        {"res://3/png/65535", true, 3, "png", 65535},
        // Module handle 0 is no module: such a source names nothing on either side.
        {"res://0/PNG/206", false, 0, "", 0},
        {"Res://00/png/1", false, 0, "", 0},
        {"res://12/PNG/", false, 0, "", 0},
        {"res://12/PNG", false, 0, "", 0},
        {"res:///PNG/206", false, 0, "", 0},
        {"res://x/PNG/206", false, 0, "", 0},
        {"res://12//206", false, 0, "", 0},
        {"res://12/PNG/206x", false, 0, "", 0},
        {"res://12/PNG/206/", false, 0, "", 0},
        {"res://-1/PNG/206", false, 0, "", 0},
        {"res://+1/PNG/206", false, 0, "", 0},
        {"res://12/PNG/-2", false, 0, "", 0},
        {"res://12/PNG/65536", false, 0, "", 0},
        {"res://99999999999999999999999/PNG/1", false, 0, "", 0},
        {"res:/12/PNG/206", false, 0, "", 0},
        {"res://", false, 0, "", 0},
        {"images/206.png", false, 0, "", 0},
        {"", false, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ResourceSource parsed;
        parsed.type = "untouched";
        ASSERT_EQ(ParseResourceSource(c.source, &parsed), c.ok);
        EXPECT_EQ(ParseResourceSource(c.source, nullptr), c.ok);
        if (!c.ok) {
            EXPECT_EQ(parsed.type, "untouched");
            continue;
        }
        EXPECT_EQ(parsed.module, c.module);
        EXPECT_EQ(parsed.type, c.type);
        EXPECT_EQ(parsed.id, c.id);
    }
}

TEST(ResourceSource, SchemeAndResourceNamingRules) {
    struct Case {
        const char* source;
        bool scheme;  // never a file path
        bool names;   // passed to the skin engine unchanged
    };
    const Case cases[] = {
        {"res://5/PNG/213", true, true},
        {"RES://5/PNG/213", true, true},
        {"rEs://x", true, true},  // seven characters: a resource source, though it parses not
        {"res://", true, false},  // the bare scheme is a (relative) path to the framework
        {"res:/", false, false},
        {"resource.png", false, false},
        {"/usr/share/res://5", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasResourceScheme(c.source), c.scheme) << c.source;
        EXPECT_EQ(NamesResource(c.source), c.names) << c.source;
    }
}

TEST(ResourceSource, FormattedSourcesParseBack) {
    EXPECT_EQ(FormatResourceSource(7, "ICON", 128), "res://7/ICON/128");
    ResourceSource parsed;
    ASSERT_TRUE(ParseResourceSource(FormatResourceSource(0x10010, "PNG", 213), &parsed));
    EXPECT_EQ(parsed.module, 0x10010u);
    EXPECT_EQ(parsed.type, "PNG");
    EXPECT_EQ(parsed.id, 213);
}

}  // namespace
}  // namespace kov
