#include "resources/resource_images.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include <cctype>
#include <charconv>

#include "resources/resource_ids.h"

// Resources compiled into a static library are registered only when asked for by name.
static void InitEmbeddedResources() {
    Q_INIT_RESOURCE(kov_resources);
}

namespace kov {
namespace {

constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

bool ParseNumber(std::string_view text, long long* value) {
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end;
}

bool StartsWithResScheme(const std::string& source) {
    static constexpr char kScheme[] = "res://";
    if (source.size() < sizeof kScheme - 1)
        return false;
    for (std::size_t i = 0; i + 1 < sizeof kScheme; ++i)
        if (std::tolower(static_cast<unsigned char>(source[i])) != kScheme[i])
            return false;
    return true;
}

QImage ReadImage(const QString& path) {
    QImage image;
    if (!image.load(path))
        return QImage();
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

std::string ImageSource(ModuleHandle module, int id, const char* type) {
    return "res://" + std::to_string(module) + "/" + type + "/" + std::to_string(id);
}

bool ParseImageSource(const std::string& source, ResourceAddress* address) {
    if (!StartsWithResScheme(source))
        return false;
    const std::string_view rest = std::string_view(source).substr(6);
    const std::size_t slash1 = rest.find('/');
    if (slash1 == std::string_view::npos)
        return false;
    const std::size_t slash2 = rest.find('/', slash1 + 1);
    if (slash2 == std::string_view::npos)
        return false;
    long long module = 0;
    long long id = 0;
    const std::string_view type = rest.substr(slash1 + 1, slash2 - slash1 - 1);
    if (!ParseNumber(rest.substr(0, slash1), &module) || module < 0 || type.empty() ||
        !ParseNumber(rest.substr(slash2 + 1), &id) || id < 0 || id > 0xFFFF)
        return false;
    if (address) {
        address->module = static_cast<ModuleHandle>(module);
        address->type = std::string(type);
        address->id = static_cast<int>(id);
    }
    return true;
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
    ResourceAddress address;
    if (ParseImageSource(source, &address)) {
        bool png = address.type.size() == 3;
        for (std::size_t i = 0; png && i < 3; ++i)
            png = std::toupper(static_cast<unsigned char>(address.type[i])) == "PNG"[i];
        return png ? LoadResourcePng(address.module, address.id) : QImage();
    }
    if (source.empty() || StartsWithResScheme(source))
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
