#include "shell/app_entry.h"

#include <cstdlib>
#include <ctime>
#include <memory>

#include "config/skin_config.h"
#include "config/skin_services.h"
#include "shell/app_module.h"
#include "shell/end_signals.h"
#include "shell/main_window.h"
#include "shell/message_loop.h"
#include "shell/single_instance.h"
#include "sim/sim_drive.h"
#include "skin/skin_loader.h"
#include "winapi/message_poster.h"
#include "winapi/window.h"
#include "winapi/window_state.h"

namespace kov {
namespace {

// Held from the single-instance check until the process ends.
SingleInstance& Instance() {
    static SingleInstance instance;
    return instance;
}

}  // namespace

int RunApplication(int showCmd) {
    SingleInstance& instance = Instance();
    if (instance.Check() == SingleInstance::Outcome::AnotherRuns)
        return 0;
    instance.Serve();

    CMessageLoop loop;
    AppModule().AddMessageLoop(&loop);

    std::unique_ptr<CDialogBase> mainDlg = CreateMainDialogObject();
    if (!mainDlg || !mainDlg->Create(0, 0)) {
        AppModule().RemoveMessageLoop();
        return 0;
    }
    ShowWindow(mainDlg->m_hWnd, showCmd);
    // From here a check may run: log-out, shut-down and Ctrl-C let it put its blocks back.
    // The signals stay taken until the window's teardown, which waits for a run told to stop,
    // is over; one that comes then only waits in the pipe.
    EndSignals endSignals;
    endSignals.Install([&mainDlg](int signal) {
        if (mainDlg)
            EndMainWindowForSignal(mainDlg.get(), signal);
    });
    const int result = loop.Run();

    AppModule().RemoveMessageLoop();
    mainDlg.reset();
    instance.StopServing();
    return result;
}

int ProcessEntry(const char* programPath, int showCmd) {
    auto app = std::make_unique<PlatformApplication>(programPath);
    SetMessagePoster(WindowMessagePoster());

    AppModule().Init(ProgramModule());
    // Simulated drives (KOV_UDISK_SIMULATE, the demo) are drives like the others.
    RegisterSimulatedDrives();
    auto config = std::make_unique<SkinConfig>(ProgramModule(), 1, 1);
    // The skin engine beside bin/, when there is one; without it every engine step is skipped.
    LoadProgramSkinEngine();
    config->InitSkin();
    RegisterWindowClass(kMainWindowClass, "#32770");
    if (SkinEngineServices* engine = GetSkinEngineServices())
        engine->RegisterSkinnedClass("#32770", kMainWindowClass);
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    const int result = RunApplication(showCmd);

    if (SkinEngineServices* engine = GetSkinEngineServices())
        engine->Shutdown();
    AppModule().Term();
    SetMessagePoster(nullptr);
    app.reset();
    config.reset();
    return result;
}

}  // namespace kov
