#include "winapi/shell_open.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "winapi/qt_bridge.h"

namespace kov {
namespace {

// Starts the desktop's URL opener with the address as its one argument; false when there is
// none or it cannot be started.
bool OpenWithDesktop(const std::string& address) {
    for (const char* opener : {"xdg-open", "sensible-browser"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(opener));
        if (!program.isEmpty())
            return QProcess::startDetached(program, {ToQt(address)});
    }
    return false;
}

UrlOpener& Opener() {
    static UrlOpener opener = OpenWithDesktop;
    return opener;
}

}  // namespace

bool ShellOpenUrl(const std::string& address) {
    // Looked at, never handed on: the opener gets the address itself.
    const QUrl url(ToQt(address), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    // One argument of printable ASCII: nothing an opener could split or take as an option.
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F)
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
