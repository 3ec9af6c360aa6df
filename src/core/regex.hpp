#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Compiled-once regular expressions over UTF-8 text (PCRE2 with UTF and Unicode classes).
// A Regex is immutable after construction and safe to share between threads.
namespace vantorix {

class RegexMatch {
public:
    RegexMatch(std::string_view subject, std::vector<std::pair<std::size_t, std::size_t>> spans,
               const class Regex* regex)
        : subject_(subject), spans_(std::move(spans)), regex_(regex) {}

    std::size_t start(std::size_t group = 0) const { return spans_[group].first; }
    std::size_t end(std::size_t group = 0) const { return spans_[group].second; }
    bool matched(std::size_t group) const { return group < spans_.size() && spans_[group].first != npos; }
    // The group's text; empty when it did not take part.
    std::string group(std::size_t index = 0) const;
    std::optional<std::string> named(std::string_view name) const;
    std::size_t group_count() const { return spans_.size() - 1; }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    std::string_view subject_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;
    const class Regex* regex_;
};

class Regex {
public:
    enum Flags : std::uint32_t { NONE = 0, IGNORE_CASE = 1, MULTILINE = 2, DOTALL = 4 };

    explicit Regex(std::string_view pattern, std::uint32_t flags = NONE);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    Regex(Regex&&) noexcept;

    std::optional<RegexMatch> search(std::string_view subject, std::size_t start = 0) const;
    std::optional<RegexMatch> match(std::string_view subject) const;      // anchored at the start
    std::optional<RegexMatch> fullmatch(std::string_view subject) const;  // the whole text
    std::vector<RegexMatch> find_all(std::string_view subject) const;
    std::string replace(std::string_view subject, const std::function<std::string(const RegexMatch&)>& fn) const;
    int group_number(std::string_view name) const;

private:
    std::optional<RegexMatch> run(std::string_view subject, std::size_t start, std::uint32_t options) const;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantorix
