// The skin tests' engine: the built libvantle.so of the build root, loaded the way the
// program loads it, initialised with the shipped default skin (layout file and package).
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "config/skin_services.h"
#include "skin/skin_loader.h"
#include "winapi/module.h"
#include "winapi/qt_bridge.h"
#include "winapi/window.h"

namespace kov::test {

inline std::string SkinBaseFolder() {
    return KOV_SKIN_BASE_DIR;
}

inline std::string DefaultSkinFolder() {
    return SkinBaseFolder() + "/config/defaultskin";
}

// Loads (once) and selects the engine with the default skin; null when it cannot.
inline const SkinEngineLibrary* UseTestEngine() {
    static const SkinEngineLibrary* library = [] {
        const SkinEngineLibrary* lib = LoadSkinEngine(SkinBaseFolder());
        if (!lib)
            return lib;
        PackageStore* store = lib->engine->GetPackageStore();
        store->Mount(ProgramModule(), DefaultSkinFolder() + "/defaultskin.ui");
        store->SetDefaultPackage(0, DefaultSkinFolder() + "/defaultskin.ui");
        lib->engine->RegisterSkinnedClass("#32770", "KovSkinTest");
        return lib;
    }();
    UseSkinEngine(library);
    if (library)
        library->engine->Initialize(ProgramModule(), DefaultSkinFolder() + "/vantle.xml",
                                    DefaultSkinFolder());
    return library;
}

inline std::string TestImage(int id) {
    return "res://" + std::to_string(ProgramModule()) + "/PNG/" + std::to_string(id);
}

// The top-level widget of a modal window that appears while `run` runs, handed to `inspect`
// once it shows; `inspect` must end the modal window.
inline void WhileModal(const std::function<void()>& run,
                       const std::function<void(QWidget*)>& inspect) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    bool seen = false;
    QObject::connect(timer, &QTimer::timeout, [&seen, &inspect, timer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || seen)
            return;
        seen = true;
        timer->stop();
        inspect(modal);
    });
    timer->start();
    // Only a bound on a hang: a window that never shows or never ends is closed.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    guard.start(30000);
    run();
    timer->stop();
    delete timer;
}

// The child buttons of a widget that are not the program's controls (the skin's own).
inline std::vector<QAbstractButton*> SkinButtons(QWidget* parent) {
    std::vector<QAbstractButton*> out;
    for (QObject* child : parent->children())
        if (auto* b = qobject_cast<QAbstractButton*>(child); b && !HandleFromWidget(b))
            out.push_back(b);
    return out;
}

}  // namespace kov::test
