// The Qt side of the program's resources: they are compiled in as Qt resources
// (kov_resources.qrc), and the icon goes to the application as a QIcon.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include "resources/resource_icon_qt.h"
#include "resources/resource_ids.h"
#include "resources/resource_images.h"
#include "winapi/qt_bridge.h"

// Resources compiled into a static library are registered only when asked for by name.
static void InitEmbeddedResources() {
    Q_INIT_RESOURCE(kov_resources);
}

namespace kov {
namespace {

constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

QString IconDrawingPath(int iconId, int size) {
    return QStringLiteral(":/res/ICON/%1/%2.png").arg(iconId).arg(size);
}

}  // namespace

void InitProgramResources() {
    static const bool done = [] {
        InitEmbeddedResources();
        return true;
    }();
    (void)done;
}

Bitmap LoadIconImage(int iconId, int size) {
    InitProgramResources();
    if (iconId != IDI_PROGRAM || size <= 0)
        return {};
    int chosen = kIconSizes[std::size(kIconSizes) - 1];
    for (int s : kIconSizes) {
        if (s >= size) {
            chosen = s;
            break;
        }
    }
    QImage image;
    if (!image.load(IconDrawingPath(iconId, chosen)))
        return {};
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (chosen > size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return BitmapFromImage(image);
}

QIcon LoadProgramIcon() {
    InitProgramResources();
    QIcon icon;
    for (int s : kIconSizes)
        icon.addFile(IconDrawingPath(IDI_PROGRAM, s), QSize(s, s));
    return icon;
}

bool ApplyProgramIcon() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QGuiApplication::setWindowIcon(LoadProgramIcon());
    return true;
}

}  // namespace kov
