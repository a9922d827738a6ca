/*
 * Checks an address for a host and an http or https scheme, then hands it to one shared opener
 * that defaults to the desktop handler and that SetUrlOpener can swap.
 */
#include "platform/shell_open.h"

#include <QDesktopServices>
#include <QUrl>

namespace kov {
namespace {

bool OpenWithDesktop(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

UrlOpener& Opener() {
    static UrlOpener opener = OpenWithDesktop;
    return opener;
}

}  // namespace

bool ShellOpenUrl(const QString& address) {
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // Lower-cased so that an upper-case scheme such as HTTPS passes too.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return Opener()(url);
}

UrlOpener SetUrlOpener(UrlOpener opener) {
    UrlOpener previous = Opener();
    Opener() = opener ? std::move(opener) : UrlOpener(OpenWithDesktop);
    return previous;
}

}  // namespace kov
