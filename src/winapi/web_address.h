// Which addresses the program hands to the browser: http or https with a host, as one
// argument of printable ASCII (nothing a shell or an opener could split or read as an
// option, and no other scheme that would make the desktop open a file or run a program).
#pragma once

#include <string>

namespace kov {

bool IsOpenableWebAddress(const std::string& address);

}  // namespace kov
