/*
 * Opens web addresses on Windows by handing each address that IsOpenableWebAddress accepts to the
 * shell's open verb. The opener is a replaceable hook kept in a function-local; installing an
 * empty one restores the shell opener.
 */
#include "winapi/windows_h.h"

#include <shellapi.h>

#include "winapi/shell_open.h"
#include "winapi/utf16_win.h"
#include "winapi/web_address.h"

namespace kov {
namespace {

bool OpenWithShell(const std::string& address) {
    // ShellExecuteW answers a value above 32 when it started the browser.
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", Widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

UrlOpener& Opener() {
    static UrlOpener opener = OpenWithShell;
    return opener;
}

}  // namespace

bool ShellOpenUrl(const std::string& address) {
    return IsOpenableWebAddress(address) && Opener()(address);
}

UrlOpener SetUrlOpener(UrlOpener opener) {
    UrlOpener previous = Opener();
    Opener() = opener ? std::move(opener) : UrlOpener(OpenWithShell);
    return previous;
}

}  // namespace kov
