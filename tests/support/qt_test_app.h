// Shared by the Qt test executables: a QApplication for the whole run (offscreen unless
// the environment chose a platform), event pumping, and private temporary folders
// (support/temp_dir.h).
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>

#include "support/temp_dir.h"  // TempDir, WriteFile

namespace kov::test {

// Processes events until pred() holds or the limit passes; answers pred(). The limit only
// bounds a hang: results never depend on how fast things happen.
bool PumpUntil(const std::function<bool()>& pred, int limitMs = 10000);
// Processes whatever is pending now, deferred deletions included.
void PumpPending();

}  // namespace kov::test
