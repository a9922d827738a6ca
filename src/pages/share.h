// Sharing a result on the microblog service: a short text about the result travels, percent
// encoded, as the "title" value of the service's share address, which the user's browser
// opens. The program itself sends nothing and waits for no answer.
//
// The address is built on HTTPS: the share text goes to a third party through the user's
// browser, and an unencrypted address would let anyone on the way read or rewrite the page
// the browser shows. The host is a setting (value "ShareHost" of the program's settings
// key) so that a changed share endpoint needs no new build; only a plain host name, with
// an optional port, is taken from it.
#pragma once

#include <cstdint>
#include <string>

namespace kov {

// The service's share host, used when the setting is absent or unusable.
inline constexpr char kDefaultShareHost[] = "service.weibo.com";
// Where the setting lives: the program's settings key and the value's name.
inline constexpr char kShareSettingsKey[] = "Software\\Brenmoor";
inline constexpr char kShareHostValue[] = "ShareHost";
// The path and query of the share address; the placeholder takes the encoded text.
inline constexpr char kSharePathQuery[] = "/share/share.php?title={share_conent}";
inline constexpr char kSharePlaceholder[] = "{share_conent}";

// Every UTF-8 byte of the text up to its first zero character, each as "%" and two
// lowercase hexadecimal digits; letters, digits, space and "#" included. The conversion
// cannot fail: what is not UTF-8 (a byte out of place, a lone surrogate) becomes U+FFFD, as
// the platform's converter makes it.
std::string PercentEncodeUtf8(const std::string& text);

// Text 142 with the drive's standard size (the standard capacity strictly above the
// nominal one, "0B" when there is none).
std::string NormalShareText(std::uint64_t nominal);
// Text 141 with the drive's standard size and the shrunk amount (nominal minus measured).
std::string ShrunkShareText(std::uint64_t measured, std::uint64_t nominal);

// Whether a setting names a usable host: a host name or IPv4 address, optionally with
// ":port", nothing else (no scheme, path, query, user or white space).
bool IsUsableShareHost(const std::string& host);
// The host from the settings store, or kDefaultShareHost.
std::string ShareHost();
// "https://" + host + kSharePathQuery with every placeholder replaced by the encoded text.
std::string ShareAddress(const std::string& host, const std::string& text);

// Opens the share address of the text in the user's browser (through the window layer's
// URL opener). Answers whether the opener took the address; the pages do not look at it.
bool ShareResult(const std::string& text);

}  // namespace kov
