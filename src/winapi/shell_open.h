// Opening a web address in the user's browser. Only http and https addresses are opened:
// the address carries text from elsewhere (a share text), and another scheme (file:, a
// bare path) would make the desktop run or open something other than a web page.
//
// The address goes to the desktop's URL opener (xdg-open, else Debian's sensible-browser)
// exactly as it was built, as one argument and without a shell: a URL class would re-encode
// it on the way (decode escaped letters and digits, write hexadecimal digits upper case), and
// the share page must get the bytes the program made. The opener is a replaceable hook so that
// tests never start a browser.
#pragma once

#include <functional>
#include <string>

namespace kov {

using UrlOpener = std::function<bool(const std::string&)>;

// Answers whether the address was handed to the opener and the opener accepted it.
bool ShellOpenUrl(const std::string& address);
// Installs an opener (an empty one restores the desktop's URL opener); returns the previous
// one.
UrlOpener SetUrlOpener(UrlOpener opener);

}  // namespace kov
