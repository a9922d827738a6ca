#include "winapi/windows_h.h"

#include <commctrl.h>
#include <objbase.h>

#include "shell/app_entry.h"

namespace kov {

// COM for the imaging component, and the common controls, for the length of the process's
// run; the program declares itself aware of the screen's resolution in its manifest.
class PlatformApplication::Impl {
public:
    Impl() {
        m_com = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
    }
    ~Impl() {
        if (m_com)
            ::CoUninitialize();
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

private:
    bool m_com = false;
};

PlatformApplication::PlatformApplication(const char*) : m_impl(std::make_unique<Impl>()) {}

PlatformApplication::~PlatformApplication() = default;

}  // namespace kov
