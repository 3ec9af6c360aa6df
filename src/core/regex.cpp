// Wraps PCRE2 in a Regex class whose compiled pattern lives in a private Impl that frees it on
// destruction. Every pattern is compiled as UTF-8 with Unicode character properties, plus the
// requested case, multiline and dot-all flags. search, match and fullmatch differ only in
// anchoring, and all of them go through run, which builds a RegexMatch holding a byte span per
// group. find_all repeats search along the subject, and replace is built on find_all.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/regex.hpp"

#include <pcre2.h>

#include <stdexcept>

namespace vantorix {

struct Regex::Impl {
    pcre2_code* code = nullptr;
    ~Impl() {
        if (code) pcre2_code_free(code);
    }
};

namespace {
struct MatchData {
    // Sized from the pattern so there is a slot for every group. A fresh block for each match
    // means run keeps no state between calls.
    explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {
        if (!data) throw std::bad_alloc();
    }
    ~MatchData() { pcre2_match_data_free(data); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    pcre2_match_data* data;
};
}  // namespace

std::string RegexMatch::group(std::size_t index) const {
    if (!matched(index)) return {};
    return std::string(subject_.substr(spans_[index].first, spans_[index].second - spans_[index].first));
}

std::optional<std::string> RegexMatch::named(std::string_view name) const {
    const int n = regex_->group_number(name);
    // An unknown name gives a negative number from PCRE2, and an unmatched group has no span; both
    // give nullopt rather than an empty string.
    if (n < 0 || !matched(static_cast<std::size_t>(n))) return std::nullopt;
    return group(static_cast<std::size_t>(n));
}

Regex::Regex(std::string_view pattern, std::uint32_t flags) : impl_(std::make_unique<Impl>()) {
    std::uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (flags & IGNORE_CASE) options |= PCRE2_CASELESS;
    if (flags & MULTILINE) options |= PCRE2_MULTILINE;
    if (flags & DOTALL) options |= PCRE2_DOTALL;
    int error = 0;
    PCRE2_SIZE offset = 0;
    impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                                &offset, nullptr);
    if (!impl_->code) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(error, buf, sizeof buf);
        // The offset is the byte position in the pattern where compiling failed.
        throw std::invalid_argument("bad regular expression at " + std::to_string(offset) + ": " +
                                    reinterpret_cast<const char*>(buf));
    }
    // The JIT result is not checked; when JIT is unavailable, pcre2_match runs the interpreted
    // code instead.
    pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;

int Regex::group_number(std::string_view name) const {
    const std::string n(name);
    return pcre2_substring_number_from_name(impl_->code, reinterpret_cast<PCRE2_SPTR>(n.c_str()));
}

std::optional<RegexMatch> Regex::run(std::string_view subject, std::size_t start, std::uint32_t options) const {
    MatchData md(impl_->code);
    const int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                               options, md.data, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0) throw std::runtime_error("regular expression match failed (" + std::to_string(rc) + ")");
    // Every group in the pattern gets a span, not only those up to rc. Groups past the last one
    // set, or left unset, hold npos, so group() returns an empty string for them.
    std::uint32_t count = 0;
    pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &count);
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.data);
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::uint32_t i = 0; i <= count; ++i) {
        if (static_cast<int>(i) < rc && ov[2 * i] != PCRE2_UNSET)
            spans.emplace_back(ov[2 * i], ov[2 * i + 1]);
        else
            spans.emplace_back(RegexMatch::npos, RegexMatch::npos);
    }
    return RegexMatch(subject, std::move(spans), this);
}

std::optional<RegexMatch> Regex::search(std::string_view subject, std::size_t start) const {
    return run(subject, start, 0);
}

std::optional<RegexMatch> Regex::match(std::string_view subject) const { return run(subject, 0, PCRE2_ANCHORED); }

std::optional<RegexMatch> Regex::fullmatch(std::string_view subject) const {
    return run(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const {
    std::vector<RegexMatch> out;
    std::size_t pos = 0;
    // pos may equal the subject's size, so an empty match at the very end is still found.
    while (pos <= subject.size()) {
        auto m = search(subject, pos);
        if (!m) break;
        std::size_t next = m->end();
        // Without this step, an empty match would be found again at the same place forever. For
        // example "x*" on "ab" gives empty matches at 0, 1 and 2, and UTF-8 continuation bytes are
        // skipped so that no match starts mid-character.
        if (m->end() == m->start()) {
            // Step over one whole character after an empty match.
            next = m->end() + 1;
            while (next < subject.size() && (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80) ++next;
        }
        out.push_back(std::move(*m));
        pos = next;
    }
    return out;
}

// Copies the text between matches unchanged and puts fn's result in place of each match. With no
// matches, the subject comes back as it is.
std::string Regex::replace(std::string_view subject, const std::function<std::string(const RegexMatch&)>& fn) const {
    std::string out;
    std::size_t last = 0;
    for (const RegexMatch& m : find_all(subject)) {
        out.append(subject.substr(last, m.start() - last));
        out += fn(m);
        last = m.end();
    }
    out.append(subject.substr(last));
    return out;
}

}  // namespace vantorix
