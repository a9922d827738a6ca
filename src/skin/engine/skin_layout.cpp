/*
 * Reads the skin's XML layout into a SkinLayout, overriding only the attributes that are present
 * and valid. Element wraps one node, possibly null, and each typed reader writes its output only
 * after a successful parse. A bad or missing value therefore keeps what the layout already held.
 * ParseLayout fills a copy and writes it back only once the document and its root element have
 * been found.
 */
#include "skin/engine/skin_layout.h"

#include <algorithm>
#include <charconv>

#include "skin/markup.h"
#include "xml/xml_document.h"

namespace kov::vantle {
namespace {

// The text without the white space around it.
std::string Trimmed(const std::string& text) {
    const char* space = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(space);
    // Text made only of white space trims to an empty string.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

class Element {
public:
    // A null node is allowed: every reader then finds no attribute and writes nothing.
    explicit Element(std::shared_ptr<XmlNode> node) : m_node(std::move(node)) {}
    bool Text(const char* name, std::string* out) const {
        XmlValue value;
        // An attribute whose value is not text counts as absent.
        if (!m_node || !m_node->GetAttribute(name, &value) || !value.isText)
            return false;
        *out = value.text;
        return true;
    }
    void Int(const char* name, int low, int high, int* out) const {
        std::string text;
        int n = 0;
        if (!Text(name, &text))
            return;
        // The whole text must be the number, so "12px", " 12" and "+12" are rejected. Values
        // outside [low, high] are ignored rather than clamped.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec == std::errc() && end == text.data() + text.size() && n >= low && n <= high)
            *out = n;
    }
    void Bool(const char* name, bool* out) const {
        std::string text;
        // Only the exact lowercase words are accepted; anything else leaves the value unchanged.
        if (Text(name, &text) && (text == "true" || text == "false"))
            *out = text == "true";
    }
    void Color(const char* name, kov::Color* out) const {
        std::string text;
        if (!Text(name, &text))
            return;
        // The markup's colour rule, so that a layout and a label write colours alike.
        const MarkupStyle s = ParseMarkup("[.]color=" + text + "[/.]").style;
        // When the markup sets no colour, the output keeps its previous value.
        if (s.hasColor)
            *out = kov::Color(s.red, s.green, s.blue);
    }
    void Margins(const char* name, kov::Margins* out) const {
        std::string text;
        if (!Text(name, &text))
            return;
        int parts[4];
        std::size_t start = 0;
        for (int i = 0; i < 4; ++i) {
            const std::size_t comma = text.find(',', start);
            // Exactly four comma-separated parts are required: commas must follow the first three
            // and none may follow the fourth. So "1,2,3" and "1,2,3,4,5" both leave the margins
            // unchanged.
            if ((i == 3) != (comma == std::string::npos))
                return;
            const std::string part =
                text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const auto [end, ec] =
                std::from_chars(part.data(), part.data() + part.size(), parts[i]);
            // Each part must be a whole integer from 0 to 4096; one bad part rejects all four.
            if (ec != std::errc() || end != part.data() + part.size() || parts[i] < 0 ||
                parts[i] > 4096)
                return;
            start = comma + 1;
        }
        *out = kov::Margins(parts[0], parts[1], parts[2], parts[3]);
    }
    void Picture(PictureRef* out) const {
        // Each attribute is read independently, so a picture that names only an image keeps its
        // built-in frames, mode and margins.
        Text("image", &out->source);
        Int("frames", 1, 64, &out->frames);
        Int("mode", 1, 7, &out->drawMode);
        Margins("margins", &out->margins);
    }

private:
    std::shared_ptr<XmlNode> m_node;
};

// The first element of a name inside the root, or an element that answers nothing.
Element First(const XmlNode& root, const char* name) {
    const auto list = root.ElementsByName(name);
    // No matching element, or no list, yields an Element on a null node, which reads nothing.
    return Element(list && list->Length() > 0 ? list->Item(0) : nullptr);
}

}  // namespace

bool ParseLayout(const std::string& bytes, SkinLayout* layout) {
    const std::shared_ptr<XmlDocument> doc = ParseXmlBytes(bytes);
    if (!doc)
        return false;
    const auto roots = doc->ElementsByName("Vantle");
    const std::shared_ptr<XmlNode> root = roots->Length() > 0 ? roots->Item(0) : nullptr;
    if (!root)
        return false;
    SkinLayout l = *layout;

    const Element text = First(*root, "Text");
    std::string faces;
    if (text.Text("faces", &faces)) {
        std::vector<std::string> list;
        std::size_t start = 0;
        // The "<=" makes the piece after the last separator count too. For example, "A; B;;" gives
        // ["A","B"], because empty pieces are dropped.
        while (start <= faces.size()) {
            std::size_t end = faces.find(';', start);
            if (end == std::string::npos)
                end = faces.size();
            const std::string face = Trimmed(faces.substr(start, end - start));
            if (!face.empty())
                list.push_back(face);
            start = end + 1;
        }
        // A list made only of separators and spaces keeps the built-in families.
        if (!list.empty())
            l.text.families = list;
    }
    text.Int("size", 6, kMaxMarkupPixelSize, &l.text.pixelSize);
    text.Color("color", &l.text.color);
    First(*root, "Link").Color("color", &l.linkColor);

    First(*root, "Frame").Picture(&l.frame);

    const Element caption = First(*root, "Caption");
    caption.Int("height", 0, 200, &l.captionHeight);
    caption.Int("buttonsWidth", 0, 400, &l.captionButtonsWidth);
    caption.Color("titleColor", &l.titleColor);
    caption.Int("titleSize", 6, kMaxMarkupPixelSize, &l.titlePixelSize);
    caption.Bool("titleBold", &l.titleBold);
    caption.Int("titleLeft", 0, 400, &l.titleLeft);
    const auto buttons = root->ElementsByName("CaptionButton");
    // Every CaptionButton element is visited: a later one with the same role overwrites an earlier
    // one, and other roles are ignored.
    for (int i = 0; i < buttons->Length(); ++i) {
        const Element button(buttons->Item(i));
        std::string role;
        button.Text("role", &role);
        if (role == "close")
            button.Picture(&l.closeButton);
        else if (role == "minimize")
            button.Picture(&l.minimizeButton);
    }

    const Element button = First(*root, "Button");
    button.Picture(&l.button);
    button.Color("textColor", &l.buttonTextColor);

    const Element box = First(*root, "MessageBox");
    box.Text("errorIcon", &l.errorIcon);
    box.Text("warningIcon", &l.warningIcon);
    std::string ok;
    // An empty okText is ignored, while empty icon names are accepted as given.
    if (box.Text("okText", &ok) && !ok.empty())
        l.okText = ok;
    box.Int("textWidth", 80, 2000, &l.messageTextWidth);

    *layout = l;
    return true;
}

}  // namespace kov::vantle
