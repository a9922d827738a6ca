/*
 * Spells out each CheckResult code as its enumerator's own name, with one switch case per defined
 * value; undefined values, including 2 and 5, fall to the default.
 */
#include "engine/check_codes.h"

namespace kov {

const char* CheckResultName(int code) {
    switch (code) {
        case CHECK_OK:
            return "CHECK_OK";
        case CHECK_CANCELLED:
            return "CHECK_CANCELLED";
        case CHECK_LOCK_FAILED:
            return "CHECK_LOCK_FAILED";
        case CHECK_OPEN_FAILED:
            return "CHECK_OPEN_FAILED";
        case CHECK_WRITE_PROTECTED:
            return "CHECK_WRITE_PROTECTED";
        case CHECK_IO_ERROR:
            return "CHECK_IO_ERROR";
        case CHECK_NO_GEOMETRY:
            return "CHECK_NO_GEOMETRY";
        case CHECK_TOO_SMALL:
            return "CHECK_TOO_SMALL";
        case CHECK_NOT_AUTHORIZED:
            return "CHECK_NOT_AUTHORIZED";
        case CHECK_NO_ACCESS:
            return "CHECK_NO_ACCESS";
        // Each return is a string literal with static storage, so callers can keep the pointer and
        // must not free it.
        default:
            return "CHECK_UNKNOWN";
    }
}

}  // namespace kov
