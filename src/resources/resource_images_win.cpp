// The Windows side of the program's resources: the pictures are resources of the executable
// (kov_resources.rc), the icon's drawings PNG resources 1281 to 1286 beside icon 128, which
// the system shows itself in captions and the task bar.
#include "resources/resource_ids.h"
#include "resources/resource_images.h"
#include "winapi/image_codec.h"
#include "winapi/soft_canvas.h"

#include <iterator>

namespace kov {
namespace {

constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};
constexpr int kFirstIconDrawing = 1281;  // the 16-pixel drawing; the others follow in order

}  // namespace

void InitProgramResources() {}

Bitmap LoadIconImage(int iconId, int size) {
    if (iconId != IDI_PROGRAM || size <= 0)
        return {};
    int index = static_cast<int>(std::size(kIconSizes)) - 1;
    for (int i = 0; i < static_cast<int>(std::size(kIconSizes)); ++i) {
        if (kIconSizes[i] >= size) {
            index = i;
            break;
        }
    }
    std::string bytes;
    if (!LoadModuleResource(ProgramModule(), "PNG", kFirstIconDrawing + index, &bytes))
        return {};
    Bitmap drawing = DecodeImage(bytes);
    if (drawing.isNull() || kIconSizes[index] <= size)
        return drawing;
    Bitmap scaled(size, size);
    SoftCanvas canvas(&scaled, nullptr);
    canvas.DrawBitmap(scaled.rect(), drawing, drawing.rect());
    return scaled;
}

bool ApplyProgramIcon() {
    // Every window of the layer's classes carries icon 128 from its class.
    return true;
}

}  // namespace kov
