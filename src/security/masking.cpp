/*
 * Builds masked copies of JSON values for output. Values under keys judged sensitive are replaced
 * whole by MASK_TEXT. E-mail addresses inside strings keep only their first character and their
 * domain. A key is compared in a normal form (lower case, '-' turned into '_') against the
 * sensitive keys from the settings, first whole and then piece by piece between underscores.
 */
#include "security/masking.hpp"

#include "config/settings.hpp"
#include "core/regex.hpp"
#include "core/unicode.hpp"

namespace vantorix {

namespace {

std::string normal_form(std::string_view key) {
    std::string out = unicode::to_lower(key);
    for (char& c : out)
        if (c == '-') c = '_';
    return out;
}

const Regex& email_pattern() {
    static const Regex re(R"(\b([A-Za-z0-9])[A-Za-z0-9._%+-]*@([A-Za-z0-9.-]+\.[A-Za-z]{2,})\b)");
    return re;
}

}  // namespace

bool _is_sensitive_key(std::string_view key) {
    // Built once on the first call, so later changes to the sensitive-key setting are not seen.
    static const std::vector<std::string> entries = [] {
        std::vector<std::string> out;
        for (const std::string& k : settings().sensitive_keys) out.push_back(normal_form(k));
        return out;
    }();
    const std::string normal = normal_form(key);
    auto is_entry = [&](std::string_view piece) {
        for (const std::string& e : entries)
            if (e == piece) return true;
        return false;
    };
    if (is_entry(normal)) return true;
    std::size_t start = 0;
    // Example: "X-Refresh-Token" becomes "x_refresh_token", is tried whole, then as x, refresh and
    // token. After a trailing '_' the loop runs once more with start equal to the size, giving an
    // empty piece that is skipped.
    while (start <= normal.size()) {
        const std::size_t end = normal.find('_', start);
        const std::string_view piece =
            std::string_view(normal).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty() && is_entry(piece)) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

std::string mask_emails(std::string_view text) {
    // Texts without '@' skip the regex and are copied unchanged.
    if (text.find('@') == std::string_view::npos) return std::string(text);
    return email_pattern().replace(text, [](const RegexMatch& m) { return m.group(1) + "***@" + m.group(2); });
}

Json mask_sensitive_value(const Json& value) {
    if (!value.is_string()) return value;
    return mask_emails(value.get_ref<const std::string&>());
}

Json mask_sensitive_data(const Json& value) {
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& [key, item] : value.items())
            out[key] = _is_sensitive_key(key) ? Json(std::string(MASK_TEXT)) : mask_sensitive_data(item);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value) out.push_back(mask_sensitive_data(item));
        return out;
    }
    return mask_sensitive_value(value);
}

}  // namespace vantorix
