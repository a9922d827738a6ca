// Opening a web address in the user's browser. Only http and https addresses are opened:
// the address carries text from elsewhere (a share text), and another scheme (file:, a
// bare path) would make the desktop run or open something other than a web page.
// The opener is a replaceable hook so that tests never start a browser.
#pragma once

#include <QString>

#include <functional>

class QUrl;

namespace kov {

using UrlOpener = std::function<bool(const QUrl&)>;

// Answers whether the address was handed to the opener and the opener accepted it.
bool ShellOpenUrl(const QString& address);
// Installs an opener (an empty one restores QDesktopServices::openUrl); returns the
// previous one.
UrlOpener SetUrlOpener(UrlOpener opener);

}  // namespace kov
