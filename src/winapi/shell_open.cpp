#include "winapi/shell_open.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace kov {
namespace {

// Starts the desktop's URL opener with the address as its one argument; false when there is
// none or it cannot be started.
bool OpenWithDesktop(const QString& address) {
    for (const char* opener : {"xdg-open", "sensible-browser"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(opener));
        if (!program.isEmpty())
            return QProcess::startDetached(program, {address});
    }
    return false;
}

UrlOpener& Opener() {
    static UrlOpener opener = OpenWithDesktop;
    return opener;
}

}  // namespace

bool ShellOpenUrl(const QString& address) {
    // Looked at, never handed on: the opener gets the address itself.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    // One argument of printable ASCII: nothing an opener could split or take as an option.
    for (const QChar c : address) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
            return false;
    }
    return Opener()(address);
}

UrlOpener SetUrlOpener(UrlOpener opener) {
    UrlOpener previous = Opener();
    Opener() = opener ? std::move(opener) : UrlOpener(OpenWithDesktop);
    return previous;
}

}  // namespace kov
