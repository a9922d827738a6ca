// Shared by the Qt test executables: a QApplication for the whole run (offscreen unless
// the environment chose a platform), event pumping, and private temporary folders.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>

namespace kov::test {

// Processes events until pred() holds or the limit passes; answers pred(). The limit only
// bounds a hang: results never depend on how fast things happen.
bool PumpUntil(const std::function<bool()>& pred, int limitMs = 10000);
// Processes whatever is pending now, deferred deletions included.
void PumpPending();

// A fresh folder (mode 0700) removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Writes a file (creating folders on the way); false on failure.
bool WriteFile(const std::string& path, const std::string& contents);

}  // namespace kov::test
