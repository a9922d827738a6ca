// Private temporary folders and files for tests, without Qt: a fresh folder (mode 0700 on
// Linux; on Windows in the user's own temporary folder) removed with everything in it at the
// end of the scope.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace kov::test {

class TempDir {
public:
#ifdef _WIN32
    // No mkdtemp: a random name, taken only when the folder is new.
    TempDir() {
        std::random_device random;
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        for (int i = 0; i < 100 && m_path.empty() && !ec; ++i) {
            const std::filesystem::path dir = base / ("kov-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(dir, ec))
                m_path = dir.string();
        }
    }
#else
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kov-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
#endif
    ~TempDir() {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const {
        return m_path;
    }
    std::string file(const std::string& name) const {
        return m_path + "/" + name;
    }

private:
    std::string m_path;
};

// Writes a file (creating folders on the way); false on failure.
inline bool WriteFile(const std::string& path, const std::string& contents) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    return static_cast<bool>(out);
}

}  // namespace kov::test
