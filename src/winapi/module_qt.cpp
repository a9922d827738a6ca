/*
 * Numbers module files in a process-wide table under a mutex, handing out handles from 1 upward.
 * The program's own file is read from /proc/self/exe and registered once. Only the program module
 * has resources: compiled-in Qt resources whose paths ModuleResourcePath builds and
 * LoadModuleResource reads.
 */
#include "winapi/module.h"

#include <unistd.h>

#include <limits.h>

#include <QFile>

#include <cctype>
#include <map>
#include <mutex>

namespace kov {
namespace {

struct ModuleTable {
    std::mutex mutex;
    std::map<ModuleHandle, std::string> files;
    ModuleHandle next = 1;
};

ModuleTable& Table() {
    static ModuleTable table;
    return table;
}

std::string ExecutablePath() {
    char buf[PATH_MAX];
    // readlink writes no terminator, so the length n bounds the string; a failure gives an empty
    // path, which RegisterModule turns into handle 0.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

ModuleHandle ProgramModule() {
    // Registered on the first call; a failed readlink leaves the program module at 0 for the rest
    // of the run, and then no resource path is ever made.
    static const ModuleHandle program = RegisterModule(ExecutablePath());
    return program;
}

ModuleHandle RegisterModule(const std::string& filePath) {
    if (filePath.empty())
        return 0;
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // A path registered twice keeps its first handle; handles are never freed.
    for (const auto& [handle, file] : t.files)
        if (file == filePath)
            return handle;
    const ModuleHandle handle = t.next++;
    t.files.emplace(handle, filePath);
    return handle;
}

std::string GetModuleFileName(ModuleHandle module) {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.files.find(module);
    return it == t.files.end() ? std::string() : it->second;
}

std::string ModuleResourcePath(ModuleHandle module, const std::string& type, int id) {
    if (module == 0 || module != ProgramModule() || type.empty() || id < 0)
        return {};
    std::string extension;
    for (char c : type) {
        // A type is a plain word; anything else could step out of the resource folder.
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return {};
        extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The folder keeps the type as given and only the extension is lowered: type "PNG" and id 213
    // give ":/res/PNG/213.png".
    return ":/res/" + type + "/" + std::to_string(id) + "." + extension;
}

bool LoadModuleResource(ModuleHandle module, const std::string& type, int id, std::string* bytes) {
    const std::string path = ModuleResourcePath(module, type, id);
    if (path.empty())
        return false;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    bytes->assign(data.constData(), static_cast<std::size_t>(data.size()));
    return true;
}

}  // namespace kov
