/*
 * Keeps the registry of dialog templates in a static map keyed by id, and converts dialog units to
 * pixels with fixed base units. Registration copies the template, replacing any template with the
 * same id.
 */
#include "winapi/dialog_template.h"

#include <map>

namespace kov {
namespace {

constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

// Built on its first call, so registrations made during other static initialisation find the map
// ready.
std::map<int, DialogTemplate>& Templates() {
    static std::map<int, DialogTemplate> templates;
    return templates;
}

// One x unit is a quarter of the base width and one y unit an eighth of the base height,
// truncated. For example, 100 x units give 100*6/4 = 150 px, and 10 y units give 130/8 = 16 px.
int ToPixelsX(int du) {
    return du * kBaseUnitX / 4;
}
int ToPixelsY(int du) {
    return du * kBaseUnitY / 8;
}

}  // namespace

bool RegisterDialogTemplate(const DialogTemplate& dialogTemplate) {
    if (dialogTemplate.id == 0)
        return false;
    Templates()[dialogTemplate.id] = dialogTemplate;
    return true;
}

const DialogTemplate* FindDialogTemplate(int id) {
    auto it = Templates().find(id);
    // The pointer points into the map; registering the same id again overwrites what it points to.
    return it == Templates().end() ? nullptr : &it->second;
}

Rect DialogUnitsToPixels(const Rect& rect) {
    return Rect(ToPixelsX(rect.x()), ToPixelsY(rect.y()), ToPixelsX(rect.width()),
                ToPixelsY(rect.height()));
}

Size DialogUnitsToPixels(const Size& size) {
    return Size(ToPixelsX(size.width()), ToPixelsY(size.height()));
}

const char* ControlClassName(ControlKind kind) {
    switch (kind) {
        case ControlKind::Label:
            return "Static";
        case ControlKind::PushButton:
            return "Button";
        case ControlKind::Picture:
            return "SimpleShape";
        case ControlKind::Link:
            return "HyperLink";
    }
    return "Static";
}

}  // namespace kov
