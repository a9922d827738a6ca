// Template tables and dialog units.
#include "winapi/dialog_template.h"

#include <gtest/gtest.h>

namespace kov {
namespace {

// The expected values agree with horizontal units times 6 / 4 and vertical units times 13 / 8,
// rounded down: 3 gives 4, 5 gives 8, and a 1 in either direction stays 1. Zero sizes stay zero,
// and the Size overload must agree with the Rect one.
TEST(DialogTemplateTest, DialogUnitsBecomePixelsWithTheDialogFontsBaseUnits) {
    struct Case {
        Rect du;
        Rect px;
    };
    const Case cases[] = {
        {Rect(0, 0, 382, 196), Rect(0, 0, 573, 318)},  // the main window's template
        {Rect(4, 8, 4, 8), Rect(6, 13, 6, 13)},
        {Rect(1, 1, 1, 1), Rect(1, 1, 1, 1)},
        {Rect(3, 5, 0, 0), Rect(4, 8, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialogUnitsToPixels(c.du), c.px) << c.du.x();
    EXPECT_EQ(DialogUnitsToPixels(Size(382, 196)), Size(573, 318));
}

// Registering an id that already exists replaces its template. An id with no template finds
// nullptr, and id 0 is refused and never found.
TEST(DialogTemplateTest, RegistryFindsReplacesAndRefusesIdZero) {
    DialogTemplate t;
    t.id = 9500;
    t.caption = "one";
    EXPECT_TRUE(RegisterDialogTemplate(t));
    ASSERT_NE(FindDialogTemplate(9500), nullptr);
    EXPECT_EQ(FindDialogTemplate(9500)->caption, "one");
    t.caption = "two";
    EXPECT_TRUE(RegisterDialogTemplate(t));
    EXPECT_EQ(FindDialogTemplate(9500)->caption, "two");
    EXPECT_EQ(FindDialogTemplate(9501), nullptr);
    t.id = 0;
    EXPECT_FALSE(RegisterDialogTemplate(t));
    EXPECT_EQ(FindDialogTemplate(0), nullptr);
}

// Each control kind carries a fixed class name. The dialog tests expect GetClassName to report
// these names for controls made from templates.
TEST(DialogTemplateTest, ControlKindsCarryTheirClassNames) {
    EXPECT_STREQ(ControlClassName(ControlKind::Label), "Static");
    EXPECT_STREQ(ControlClassName(ControlKind::PushButton), "Button");
    EXPECT_STREQ(ControlClassName(ControlKind::Picture), "SimpleShape");
    EXPECT_STREQ(ControlClassName(ControlKind::Link), "HyperLink");
}

}  // namespace
}  // namespace kov
