// The skin's layout file ("vantle.xml" in the skin folder): which pictures and colours the
// engine draws with. The format is documented in config/README.md. Every part has a
// built-in value, so a missing element or attribute leaves that part as built in.
#pragma once

#include <string>

#include "skin/engine/rich_text.h"
#include "skin/skin_engine.h"
#include "winapi/bitmap.h"
#include "winapi/geometry.h"

namespace kov::vantle {

struct PictureRef {
    std::string source;  // an image source; relative names come from the skin folder
    int frames = 1;
    int drawMode = kDrawNineSlice;
    Margins margins;
};

struct SkinLayout {
    TextDefaults text;
    Color linkColor{0, 0, 255};

    PictureRef frame{"frame.png", 1, kDrawNineSlice, Margins(8, 34, 8, 8)};

    int captionHeight = kCaptionBarHeight;
    int captionButtonsWidth = kCaptionButtonsWidth;
    Color titleColor{255, 255, 255};
    int titlePixelSize = 13;
    bool titleBold = true;
    int titleLeft = 10;
    PictureRef closeButton{"caption_close.png", 4, kDrawNatural, {}};
    PictureRef minimizeButton{"caption_min.png", 4, kDrawNatural, {}};

    PictureRef button{"button.png", 4, kDrawNineSlice, Margins(4, 4, 4, 4)};
    Color buttonTextColor{77, 87, 98};

    std::string errorIcon = "icon_error.png";
    std::string warningIcon = "icon_warning.png";
    std::string okText = "确定";
    int messageTextWidth = 320;
};

// Longest layout file read, in bytes.
constexpr std::size_t kMaxLayoutBytes = 1u << 20;

// Reads a layout document over the built-in values. False when the bytes are not a layout
// document (not XML, or no root element "Vantle"); the layout is then left as it was.
bool ParseLayout(const std::string& bytes, SkinLayout* layout);

}  // namespace kov::vantle
