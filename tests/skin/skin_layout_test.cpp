/*
 * Tests that ParseLayout fills a SkinLayout from the skin's layout XML. The shipped vantle.xml
 * must reproduce a default-constructed SkinLayout exactly. Documents that are not a layout must be
 * refused without touching the target. A valid document overwrites only the attributes it names,
 * and only with values that parse. Scrambled supplies a start unlike the defaults, and SameLayout
 * compares field by field, so a field the parser forgets to set, or sets when it should not, shows
 * up as a mismatch.
 */
#include "skin/engine/skin_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kov::vantle {
namespace {

// Reads the whole file as bytes. An unreadable file gives an empty string, which ParseLayout
// refuses as the second test shows, so the first test then stops at its ASSERT.
std::string ShippedLayout() {
    std::ifstream in(std::string(KOV_SOURCE_DIR) + "/config/defaultskin/vantle.xml",
                     std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// SkinLayout is compared one field at a time here, so a field left out of this list is checked by
// none of the tests below.
bool SameLayout(const SkinLayout& a, const SkinLayout& b) {
    return a.text.families == b.text.families && a.text.pixelSize == b.text.pixelSize &&
           a.text.color == b.text.color && a.linkColor == b.linkColor &&
           a.frame.source == b.frame.source && a.frame.margins == b.frame.margins &&
           a.frame.drawMode == b.frame.drawMode && a.captionHeight == b.captionHeight &&
           a.captionButtonsWidth == b.captionButtonsWidth && a.titleColor == b.titleColor &&
           a.titlePixelSize == b.titlePixelSize && a.titleBold == b.titleBold &&
           a.titleLeft == b.titleLeft && a.closeButton.source == b.closeButton.source &&
           a.closeButton.frames == b.closeButton.frames &&
           a.minimizeButton.source == b.minimizeButton.source &&
           a.button.source == b.button.source && a.button.margins == b.button.margins &&
           a.button.frames == b.button.frames && a.buttonTextColor == b.buttonTextColor &&
           a.errorIcon == b.errorIcon && a.warningIcon == b.warningIcon && a.okText == b.okText &&
           a.messageTextWidth == b.messageTextWidth;
}

// A layout whose every value differs from the built-in one.
SkinLayout Scrambled() {
    SkinLayout l;
    l.text.families = {"X"};
    l.text.pixelSize = 40;
    l.text.color = Color(255, 0, 0);
    l.linkColor = Color(255, 0, 0);
    l.frame = {"other.png", 2, kDrawTile, Margins(1, 1, 1, 1)};
    l.captionHeight = 99;
    l.captionButtonsWidth = 1;
    l.titleColor = Color(255, 0, 0);
    l.titlePixelSize = 40;
    l.titleBold = false;
    l.titleLeft = 0;
    l.closeButton = {"c", 1, kDrawNatural, {}};
    l.minimizeButton = {"m", 1, kDrawNatural, {}};
    l.button = {"b", 1, kDrawNineSlice, Margins()};
    l.buttonTextColor = Color(255, 0, 0);
    l.errorIcon = l.warningIcon = "i";
    l.okText = "ok";
    l.messageTextWidth = 100;
    return l;
}

// Starting from Scrambled rather than the defaults means a pass proves the shipped file sets every
// compared field, not merely that it leaves the defaults alone. The two constants tie the header's
// caption sizes to the same defaults.
TEST(SkinLayout, TheShippedLayoutSpellsOutTheBuiltInLook) {
    SkinLayout layout = Scrambled();
    ASSERT_TRUE(ParseLayout(ShippedLayout(), &layout));
    EXPECT_TRUE(SameLayout(layout, SkinLayout()));
    EXPECT_EQ(layout.captionHeight, kCaptionBarHeight);
    EXPECT_EQ(layout.captionButtonsWidth, kCaptionButtonsWidth);
}

TEST(SkinLayout, WhatIsNotALayoutLeavesTheLayoutAsItWas) {
    // Refused inputs: empty text, text that is not XML, a wrong root element, an unclosed root, a
    // document with a doctype, and two roots. Afterwards the layout must still equal a fresh
    // Scrambled, so a parser that writes some fields before it fails is caught.
    for (const char* text : {"", "not xml", "<Other/>", "<Vantle>", "<!DOCTYPE Vantle><Vantle/>",
                             "<Vantle/><Vantle/>"}) {
        SCOPED_TRACE(text);
        SkinLayout layout = Scrambled();
        EXPECT_FALSE(ParseLayout(text, &layout));
        EXPECT_TRUE(SameLayout(layout, Scrambled()));
    }
}

// Every attribute here is malformed for its kind: a non-numeric size, a colour by name, an empty
// face list, mode 9, three margins, a negative height, "yes" for a bool, zero frames, a margin
// that is not a number, and an unknown button role. Only the frame image is well formed, so it is
// the one change expected.
TEST(SkinLayout, ValuesThatDoNotParseKeepTheirBuiltInValue) {
    SkinLayout layout;
    ASSERT_TRUE(ParseLayout(
        "<Vantle><Text size=\"huge\" color=\"blue\" faces=\" ; \"/>"
        "<Frame image=\"f.png\" mode=\"9\" margins=\"1,2,3\"/>"
        "<Caption height=\"-1\" titleBold=\"yes\"/>"
        "<Button frames=\"0\" margins=\"1,2,3,x\"/><CaptionButton role=\"other\" image=\"x\"/>"
        "</Vantle>",
        &layout));
    SkinLayout expected;
    expected.frame.source = "f.png";
    EXPECT_TRUE(SameLayout(layout, expected));
}

// Four elements each name a few attributes. mode 1 must map to kDrawStretch and rgb(1,2,3) to
// Color(1,2,3), and every field not named keeps its default.
TEST(SkinLayout, APartialLayoutChangesWhatItNames) {
    SkinLayout layout;
    ASSERT_TRUE(
        ParseLayout("<Vantle><Link color=\"rgb(1,2,3)\"/><Frame margins=\"1,2,3,4\" mode=\"1\"/>"
                    "<CaptionButton role=\"minimize\" image=\"min2.png\" frames=\"3\"/>"
                    "<MessageBox okText=\"OK\"/></Vantle>",
                    &layout));
    SkinLayout expected;
    expected.linkColor = Color(1, 2, 3);
    expected.frame.margins = Margins(1, 2, 3, 4);
    expected.frame.drawMode = kDrawStretch;
    expected.minimizeButton.source = "min2.png";
    expected.minimizeButton.frames = 3;
    expected.okText = "OK";
    EXPECT_TRUE(SameLayout(layout, expected));
}

}  // namespace
}  // namespace kov::vantle
