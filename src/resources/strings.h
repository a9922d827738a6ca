// The program's string table. Texts are UTF-8 as the dialogs show them; a text may begin
// with a rich-label prefix "[.]...[/.]" that is kept as written (the skin renders it).
// Several texts are formats with "%s" places, filled by FormatString.
#pragma once

#include <initializer_list>
#include <string>

namespace kov {

// The text of a string id; empty for an id the table does not hold.
std::string LoadString(int id);
// Whether the table holds the id.
bool HasString(int id);

// Fills the "%s" places of a format in order with the arguments; a place without an
// argument is left as written, an argument without a place is dropped. "%%" stands for
// one "%".
std::string FormatString(const std::string& format, std::initializer_list<std::string> args);

}  // namespace kov
