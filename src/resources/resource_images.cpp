#include "resources/resource_images.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include <cctype>

#include "base/resource_source.h"
#include "resources/resource_ids.h"

// Resources compiled into a static library are registered only when asked for by name.
static void InitEmbeddedResources() {
    Q_INIT_RESOURCE(kov_resources);
}

namespace kov {
namespace {

constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

QImage ReadImage(const QString& path) {
    QImage image;
    if (!image.load(path))
        return QImage();
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

std::string ImageSource(ModuleHandle module, int id, const char* type) {
    return FormatResourceSource(module, type, id);
}

void InitProgramResources() {
    static const bool done = [] {
        InitEmbeddedResources();
        return true;
    }();
    (void)done;
}

QImage LoadResourcePng(ModuleHandle module, int id) {
    InitProgramResources();
    if (id <= 0)
        return QImage();
    // The same place the skin engine reads the picture from.
    const std::string path = ModuleResourcePath(module, "PNG", id);
    return path.empty() ? QImage() : ReadImage(QString::fromStdString(path));
}

QImage LoadImageSource(const std::string& source) {
    ResourceSource address;
    if (ParseResourceSource(source, &address)) {
        bool png = address.type.size() == 3;
        for (std::size_t i = 0; png && i < 3; ++i)
            png = std::toupper(static_cast<unsigned char>(address.type[i])) == "PNG"[i];
        return png ? LoadResourcePng(address.module, address.id) : QImage();
    }
    if (source.empty() || HasResourceScheme(source))
        return QImage();
    return ReadImage(QString::fromStdString(source));
}

QImage LoadIconImage(int iconId, int size) {
    InitProgramResources();
    if (iconId != IDI_PROGRAM || size <= 0)
        return QImage();
    int chosen = kIconSizes[std::size(kIconSizes) - 1];
    for (int s : kIconSizes) {
        if (s >= size) {
            chosen = s;
            break;
        }
    }
    QImage image = ReadImage(QStringLiteral(":/res/ICON/%1/%2.png").arg(iconId).arg(chosen));
    if (!image.isNull() && chosen > size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QIcon LoadProgramIcon() {
    InitProgramResources();
    QIcon icon;
    for (int s : kIconSizes)
        icon.addFile(QStringLiteral(":/res/ICON/%1/%2.png").arg(IDI_PROGRAM).arg(s), QSize(s, s));
    return icon;
}

bool ApplyProgramIcon() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QGuiApplication::setWindowIcon(LoadProgramIcon());
    return true;
}

}  // namespace kov
