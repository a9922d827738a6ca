// Runs a test body under German, a locale that writes numbers with a decimal comma, the way
// the desktop toolkit sets the process locale from LC_ALL at start-up. The locale in force
// before is put back at the end. On Linux tools/setup.sh generates the locale; Windows, and
// Wine, have it.
#pragma once

#include <clocale>
#include <cstdio>
#include <string>

namespace kov::test {

// The Windows C runtime knows locales by its own names and refuses POSIX ones.
#ifdef _WIN32
inline constexpr char kDecimalCommaLocale[] = "German_Germany.1252";
#else
inline constexpr char kDecimalCommaLocale[] = "de_DE.UTF-8";
#endif

class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        if (const char* before = std::setlocale(LC_ALL, nullptr))
            m_before = before;
        m_active = std::setlocale(LC_ALL, kDecimalCommaLocale) != nullptr;
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, m_before.c_str()); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // False when the machine has no such locale (on Linux: tools/setup.sh was not run as root).
    bool Active() const { return m_active; }

    // What printf makes of 1.5 now: "1,50" proves that the locale really is in force.
    static std::string PrintfOneAndAHalf() {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", 1.5);
        return text;
    }

private:
    std::string m_before = "C";
    bool m_active = false;
};

}  // namespace kov::test
