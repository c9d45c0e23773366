/*
 * Turns a page's address query into command-line arguments. The query is split at '&' and '='
 * before anything is decoded, so an escaped %26 or %3D stays part of its key or value. The first
 * error ends the work with earlier arguments still in the result, so `error` has to be checked
 * before `args` is used.
 */
#include "app/web/page_query.h"

namespace wobble {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form encoding: '+' is a space, %XX a byte. False on a broken escape.
bool decode(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '+') {
            out += ' ';
        } else if (in[i] == '%') {
            // Both digits must be there: "%4" fails as 0 + 2 >= 2, while "%41" passes and gives 4
            // * 16 + 1 = 65, 'A'.
            if (i + 2 >= in.size()) return false;
            const int hi = hexDigit(in[i + 1]), lo = hexDigit(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += in[i];
        }
    }
    return true;
}

}  // namespace

PageQuery argsFromPageQuery(std::string_view query) {
    PageQuery r;
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        // The last part needs its own case: npos + 1 wraps to 0, which would keep the same query
        // and loop forever.
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (part.empty()) continue;
        const size_t eq = part.find('=');
        std::string key, value;
        if (!decode(part.substr(0, eq), key) ||
            (eq != std::string_view::npos && !decode(part.substr(eq + 1), value))) {
            r.error = "the address has a broken %-escape in '" + std::string(part) + "'";
            return r;
        }
        const bool hasValue = eq != std::string_view::npos;
        if (key == "autoplay") {
            // "autoplay=" counts as "autoplay", since its value is empty.
            if (hasValue && !value.empty()) {
                r.error = "'autoplay' in the address takes no value";
                return r;
            }
            r.args.push_back("--autoplay");
        } else if (key == "seconds" || key == "seed") {
            if (value.empty()) {
                r.error = "'" + key + "' in the address needs a value, as in " + key + "=10";
                return r;
            }
            r.args.push_back("--" + key);
            r.args.push_back(value);
        } else {
            r.ignored.push_back(key);
        }
    }
    return r;
}

}  // namespace wobble
