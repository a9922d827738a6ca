// A flat JSON object written field by field: enough for the checker's one-line report.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

#include "cli/utf8_text.h"

namespace kov {

class JsonObject {
public:
    JsonObject& Add(const std::string& key, const std::string& value) {
        return Raw(key, Quote(value));
    }
    JsonObject& Add(const std::string& key, const char* value) {
        return Add(key, std::string(value));
    }
    JsonObject& Add(const std::string& key, bool value) {
        return Raw(key, value ? "true" : "false");
    }
    JsonObject& Add(const std::string& key, std::int64_t value) {
        return Raw(key, std::to_string(value));
    }
    JsonObject& Add(const std::string& key, std::uint64_t value) {
        return Raw(key, std::to_string(value));
    }
    JsonObject& Add(const std::string& key, int value) { return Raw(key, std::to_string(value)); }
    // Shortest text that reads back as the same number, with a point whatever the locale.
    JsonObject& Add(const std::string& key, double value) {
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
        return Raw(key, ec == std::errc() ? std::string(buf, end) : std::string("0"));
    }
    std::string Text() const { return "{" + m_body + "}"; }

    // A JSON string of s. Bytes that are not UTF-8 (a file name in another encoding) become
    // U+FFFD, so that the output stays valid for every parser; control characters are
    // escaped.
    static std::string Quote(const std::string& s) {
        std::string out = "\"";
        for (std::size_t i = 0; i < s.size();) {
            const std::size_t n = Utf8SequenceAt(s, i);
            const auto c = static_cast<unsigned char>(s[i]);
            if (n == 0) {
                out += "\\ufffd";
                ++i;
                continue;
            }
            if (n > 1) {
                out.append(s, i, n);
                i += n;
                continue;
            }
            ++i;
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out += buf;
                    } else {
                        out += static_cast<char>(c);
                    }
            }
        }
        return out + "\"";
    }

private:
    JsonObject& Raw(const std::string& key, const std::string& value) {
        if (!m_body.empty())
            m_body += ",";
        m_body += Quote(key) + ":" + value;
        return *this;
    }
    std::string m_body;
};

}  // namespace kov
