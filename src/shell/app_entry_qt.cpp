#include "shell/app_entry.h"

#include <QApplication>

namespace kov {

class PlatformApplication::Impl {
public:
    explicit Impl(const char* programPath) : m_argv{const_cast<char*>(programPath), nullptr} {
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        // The loop ends through the main window's quit request only.
        m_app->setQuitOnLastWindowClosed(false);
    }

private:
    // The toolkit sees the program's name only, never the arguments. QApplication keeps
    // references to both for its whole life.
    int m_argc = 1;
    char* m_argv[2];
    std::unique_ptr<QApplication> m_app;
};

PlatformApplication::PlatformApplication(const char* programPath)
    : m_impl(std::make_unique<Impl>(programPath)) {}

PlatformApplication::~PlatformApplication() = default;

}  // namespace kov
