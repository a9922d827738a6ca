/*
 * Turns a document's raw bytes into the UTF-8 text the Windows XmlLite parser is given, so that it
 * reads as pugixml reads the same bytes. XmlBytesAsUtf8 picks an encoding from a byte order mark,
 * the first four bytes or a Latin-1 declaration, and re-encodes to UTF-8 through AppendUtf8.
 * PrepareXmlText then scans that text once: it wraps it in the kXmlWrapperName element, checks and
 * drops a type declaration outside every element, drops an XML declaration there, and escapes each
 * "&" that StartsReference rejects. DoctypeEnd, with SkipDoctypePrimitive, finds where a type
 * declaration closes.
 */
#include "xml/xml_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "xml/xml_rules.h"

namespace kov {
namespace {

bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The characters of an encoding's name, and of any name, as pugixml takes them.
bool IsNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '-' || c == '.' || c >= 0x80;
}

// Whether the declaration that opens the document names Latin-1, read as pugixml reads it:
// the first "en" of the declaration, before any "?", must begin its encoding field.
bool DeclaresLatin1(const std::string& b) {
    // Needs "<?xml" followed by whitespace; a shorter buffer or "<?xml?>" is never Latin-1.
    if (b.size() < 6 || b.compare(0, 5, "<?xml") != 0 || !IsSpace(b[5]))
        return false;
    // Scans for the first "en", passing over anything before it. Example: in "<?xml version='1.0'
    // encoding='Latin1'?>" the first "en" begins "encoding", the value "Latin1" is lower-cased to
    // "latin1", and the result is true.
    for (std::size_t i = 6; i + 1 < b.size(); ++i) {
        if (b[i] == '?')
            return false;
        if (b[i] != 'e' || b[i + 1] != 'n')
            continue;
        std::size_t at = i;
        // An "en" that does not begin "encoding" ends the search with false rather than looking
        // further on.
        if (b.compare(at, 8, "encoding") != 0)
            return false;
        at += 8;
        while (at < b.size() && IsSpace(b[at]))
            ++at;
        if (at >= b.size() || b[at] != '=')
            return false;
        ++at;
        while (at < b.size() && IsSpace(b[at]))
            ++at;
        // Either quote may open the value; when neither stands there, the test below fails.
        const char delimiter = at < b.size() && b[at] == '"' ? '"' : '\'';
        if (at >= b.size() || b[at] != delimiter)
            return false;
        const std::size_t start = ++at;
        // The value must be name bytes all the way to its closing quote; a space or any other byte
        // inside refuses it.
        while (at < b.size() && IsNameByte(b[at]))
            ++at;
        if (at >= b.size() || b[at] != delimiter)
            return false;
        std::string name = b.substr(start, at - start);
        // ASCII-only lower-casing, so "ISO-8859-1" and "LATIN1" both match.
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return name == "latin1" || name == "iso-8859-1";
    }
    return false;
}

// UTF-8 as pugixml writes it: surrogates as three bytes, and four bytes for everything from
// U+10000 on, values past U+10FFFF included.
void AppendUtf8(std::uint32_t c, std::string* out) {
    // Example: U+00E9 is below 0x800 and becomes 0xC3 0xA9 (0xC0 | 3, then 0x80 | 0x29).
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | (c >> 6));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += static_cast<char>(0xE0 | (c >> 12));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(static_cast<std::uint8_t>(0xF0 | (c >> 18)));
        *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Whether the "&" at text[i] starts a predefined entity or a character reference.
bool StartsReference(const std::string& text, std::size_t i) {
    std::size_t j = i + 1;
    if (j < text.size() && text[j] == '#') {
        ++j;
        // Only a lowercase "x" marks hex, and at least one digit and a closing ";" are needed:
        // "&#x41;" counts, while "&#;" and "&#X41;" do not.
        const bool hex = j < text.size() && text[j] == 'x';
        if (hex)
            ++j;
        auto digit = [hex](char c) {
            return (c >= '0' && c <= '9') ||
                   (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        };
        const std::size_t digits = j;
        while (j < text.size() && digit(text[j]))
            ++j;
        return j > digits && j < text.size() && text[j] == ';';
    }
    // Only the five predefined names count; "&nbsp;" does not, so PrepareXmlText writes it as
    // "&amp;nbsp;".
    for (const char* name : {"lt;", "gt;", "amp;", "apos;", "quot;"})
        if (text.compare(j, std::strlen(name), name) == 0)
            return true;
    return false;
}

// The end of what follows "<" at text[i], one of the primitives a type declaration may hold
// (a quoted string, an instruction, a comment), just past it; npos when it is none or does
// not end.
std::size_t SkipDoctypePrimitive(const std::string& text, std::size_t i) {
    std::size_t end = std::string::npos;
    // A quoted string ends at the next quote of the same kind; nothing inside escapes it.
    if (text[i] == '"' || text[i] == '\'') {
        end = text.find(text[i], i + 1);
        return end == std::string::npos ? end : end + 1;
    }
    if (text.compare(i, 2, "<?") == 0)
        end = text.find("?>", i + 2);
    else if (text.compare(i, 4, "<!--") == 0)
        end = text.find("-->", i + 4);
    else
        return std::string::npos;
    // end points at "?>" or at "-->", so 2 or 3 is added to step past it.
    return end == std::string::npos ? end : end + (text[end] == '?' ? 2 : 3);
}

// The ">" that closes the type declaration at text[i], found as pugixml finds it: nested "<!"
// groups count, "<![" sections are skipped to their "]]>", and quoted strings, instructions
// and comments are passed over; npos when the declaration does not end or holds anything else.
std::size_t DoctypeEnd(const std::string& text, std::size_t i) {
    const std::size_t n = text.size();
    std::size_t depth = 0;
    // Steps over "<!" of "<!DOCTYPE"; the rest of the keyword is scanned as ordinary characters.
    i += 2;
    while (i < n) {
        // A "<![" section is passed over by matching nested "<![" against "]]>": inner counts the
        // extra levels, and the post-decrement breaks at the "]]>" seen while inner is zero.
        if (text.compare(i, 3, "<![") == 0) {
            std::size_t inner = 0;
            for (i += 3;;) {
                if (i >= n)
                    return std::string::npos;
                if (text.compare(i, 3, "<![") == 0) {
                    i += 3;
                    ++inner;
                } else if (text.compare(i, 3, "]]>") == 0) {
                    i += 3;
                    if (inner-- == 0)
                        break;
                } else {
                    ++i;
                }
            }
        } else if (text.compare(i, 2, "<!") == 0 && (i + 2 >= n || text[i + 2] != '-')) {
            i += 2;
            ++depth;
        } else if (text[i] == '<' || text[i] == '"' || text[i] == '\'') {
            i = SkipDoctypePrimitive(text, i);
            if (i == std::string::npos)
                return i;
        } else if (text[i] == '>') {
            // Example: in "<!DOCTYPE a [<!ELEMENT b ANY>]>", "<!ELEMENT" raises depth to 1, its
            // ">" lowers it to 0, and the final ">" is returned.
            if (depth == 0)
                return i;
            --depth;
            ++i;
        } else {
            ++i;
        }
    }
    return std::string::npos;
}

}  // namespace

std::string XmlBytesAsUtf8(const std::string& bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    enum { Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be, Latin1 } encoding = Utf8;
    std::size_t skip = 0;
    // Fewer than four bytes are always taken as UTF-8 as they stand.
    if (size >= 4) {
        const unsigned d0 = b[0], d1 = b[1], d2 = b[2], d3 = b[3];
        // Byte order marks are tested before the bare "<" patterns, and Utf32Le before Utf16Le,
        // whose two bytes it begins with; a UTF-8 mark only sets skip and leaves the encoding as
        // Utf8.
        if (d0 == 0 && d1 == 0 && d2 == 0xFE && d3 == 0xFF)
            encoding = Utf32Be, skip = 4;
        else if (d0 == 0xFF && d1 == 0xFE && d2 == 0 && d3 == 0)
            encoding = Utf32Le, skip = 4;
        else if (d0 == 0xFE && d1 == 0xFF)
            encoding = Utf16Be, skip = 2;
        else if (d0 == 0xFF && d1 == 0xFE)
            encoding = Utf16Le, skip = 2;
        else if (d0 == 0xEF && d1 == 0xBB && d2 == 0xBF)
            skip = 3;
        else if (d0 == 0 && d1 == 0 && d2 == 0 && d3 == 0x3C)
            encoding = Utf32Be;
        else if (d0 == 0x3C && d1 == 0 && d2 == 0 && d3 == 0)
            encoding = Utf32Le;
        else if (d0 == 0 && d1 == 0x3C)
            encoding = Utf16Be;
        else if (d0 == 0x3C && d1 == 0)
            encoding = Utf16Le;
        else if (DeclaresLatin1(bytes))
            encoding = Latin1;
    }
    // skip leaves the byte order mark out of the text.
    const unsigned char* p = b + skip;
    const std::size_t n = size - skip;
    std::string out;
    switch (encoding) {
        case Utf8:
            // UTF-8 bytes are copied as they are, unchecked here.
            out.assign(reinterpret_cast<const char*>(p), n);
            break;
        case Utf16Le:
        case Utf16Be: {
            auto unit = [p, encoding](std::size_t i) -> std::uint32_t {
                return encoding == Utf16Le ? p[2 * i] | (p[2 * i + 1] << 8)
                                           : (p[2 * i] << 8) | p[2 * i + 1];
            };
            // A surrogate without its other half is dropped, as pugixml drops it.
            const std::size_t units = n / 2;
            // units rounds down, so an odd trailing byte is ignored.
            for (std::size_t i = 0; i < units; ++i) {
                const std::uint32_t lead = unit(i);
                if (lead < 0xD800 || lead >= 0xE000) {
                    AppendUtf8(lead, &out);
                } else if (lead < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 &&
                           unit(i + 1) < 0xE000) {
                    // Example: D83D then DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; a low
                    // surrogate standing first matches neither branch and is dropped.
                    AppendUtf8(0x10000 + ((lead & 0x3FF) << 10) + (unit(i + 1) & 0x3FF), &out);
                    ++i;
                }
            }
            break;
        }
        case Utf32Le:
        case Utf32Be:
            // A trailing group of fewer than four bytes is ignored; values are not range-checked,
            // so those past U+10FFFF still get four bytes.
            for (std::size_t i = 0; i + 3 < n; i += 4)
                AppendUtf8(encoding == Utf32Le ? p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) |
                                                     (static_cast<std::uint32_t>(p[i + 3]) << 24)
                                               : (static_cast<std::uint32_t>(p[i]) << 24) |
                                                     (p[i + 1] << 16) | (p[i + 2] << 8) | p[i + 3],
                           &out);
            break;
        case Latin1:
            // Each Latin-1 byte is its own code point, so bytes from 0x80 on take two UTF-8 bytes.
            for (std::size_t i = 0; i < n; ++i)
                AppendUtf8(p[i], &out);
            break;
    }
    return out;
}

bool PrepareXmlText(const std::string& whole, bool allowDoctype, std::string* out) {
    // The text ends at its first NUL; nothing after it is ever scanned.
    const std::string text = whole.substr(0, whole.find('\0'));
    // The wrapper start tag goes first, so the document's own roots become its children and
    // several roots, with text beside them, parse.
    out->assign("<");
    out->append(kXmlWrapperName).append(">");
    out->reserve(text.size() + 64);
    const std::size_t n = text.size();
    auto startsAt = [&text](std::size_t i, const char* s) {
        return text.compare(i, std::strlen(s), s) == 0;
    };
    // Copies through the end of the construct that ends with `close`, or to the end of text.
    auto copyThrough = [&](std::size_t i, const char* close, std::size_t from) {
        const std::size_t end = text.find(close, from);
        const std::size_t stop = end == std::string::npos ? n : end + std::strlen(close);
        out->append(text, i, stop - i);
        return stop;
    };
    auto copyAmpersand = [&](std::size_t i) {
        // A "&" that starts a reference is kept; any other becomes "&amp;" so that it reads as a
        // literal "&".
        out->append(StartsReference(text, i) ? "&" : "&amp;");
    };
    // Open elements of the document itself, the wrapper not counted; signed because end tags can
    // outnumber start tags. It decides whether a declaration stands outside every element.
    long depth = 0;
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '&') {
            copyAmpersand(i++);
            continue;
        }
        if (c != '<') {
            *out += c;
            ++i;
            continue;
        }
        // Comments and CDATA sections are copied unchanged, with no "&" escaping, through their
        // close or to the end of the text.
        if (startsAt(i, "<!--")) {
            i = copyThrough(i, "-->", i + 4);
        } else if (startsAt(i, "<![CDATA[")) {
            i = copyThrough(i, "]]>", i + 9);
        } else if (startsAt(i, "<!DOCTYPE") && depth <= 0) {
            const std::size_t end = DoctypeEnd(text, i);
            // The text judged is what lies between "<!DOCTYPE" and its closing ">"; one that never
            // closes, or is refused, fails the whole document.
            if (end == std::string::npos ||
                !XmlDoctypeAllowed(text.substr(i + 9, end - i - 9), allowDoctype))
                return false;
            // Nothing of an accepted declaration is written out.
            i = end + 1;
        } else if (startsAt(i, "<?")) {
            std::size_t t = i + 2;
            while (t < n && IsNameByte(static_cast<unsigned char>(text[t])))
                ++t;
            // Only a target of exactly "xml" is the XML declaration; the whole name is compared,
            // so "xml-stylesheet" is not.
            const bool declaration = text.compare(i + 2, t - i - 2, "xml") == 0;
            const std::size_t end = text.find("?>", i + 2);
            const std::size_t stop = end == std::string::npos ? n : end + 2;
            // Outside elements the XML declaration is dropped, since it would otherwise follow the
            // wrapper's start tag; every other instruction is copied.
            if (!declaration || depth > 0)
                out->append(text, i, stop - i);
            i = stop;
        } else if (startsAt(i, "</")) {
            // An end tag is copied through its ">" with nothing inside it looked at.
            i = copyThrough(i, ">", i + 2);
            --depth;
        } else {
            // A start tag, to its ">" outside the quotes of its attribute values.
            char quote = 0;
            *out += text[i++];
            // Inside quotes "&" is escaped as in text and ">" does not end the tag; outside quotes
            // "&" is copied as it is.
            for (; i < n; ++i) {
                const char d = text[i];
                if (quote && d == '&') {
                    copyAmpersand(i);
                    continue;
                }
                if (quote && d == quote)
                    quote = 0;
                else if (!quote && (d == '"' || d == '\''))
                    quote = d;
                else if (!quote && d == '>')
                    break;
                *out += d;
            }
            // A tag that never reaches its ">" is copied as far as the text goes, without raising
            // depth.
            if (i < n) {
                // A tag ending in "/>" opens nothing. Example: "<a x='1>'/>" is copied whole, the
                // quoted ">" passed over, and depth stays unchanged.
                if (out->back() != '/')
                    ++depth;
                *out += text[i++];
            }
        }
    }
    // The wrapper is closed whether or not the document's own tags balance; the parse then judges
    // those.
    out->append("</").append(kXmlWrapperName).append(">");
    return true;
}

}  // namespace kov
