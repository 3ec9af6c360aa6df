#include "kube/kubectl.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "config/settings.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"

namespace vantorix::kube {
namespace {

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> find_in_path(const char* path_value) {
    if (!path_value) return std::nullopt;
    std::string_view rest = path_value;
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        std::string candidate(dir.empty() ? std::string_view(".") : dir);
        candidate.append("/kubectl");
        if (is_executable_file(candidate)) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

// Position and reason of the first byte that is not UTF-8, described as a UTF-8 decoder would.
std::optional<std::string> utf8_problem(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        std::size_t need = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) need = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            char text[96];
            std::snprintf(text, sizeof text, "'utf-8' codec can't decode byte 0x%02x in position %zu: invalid start byte",
                          c, i);
            return text;
        }
        for (std::size_t k = 1; k <= need; ++k) {
            const bool in_range = i + k < n && s[i + k] >= (k == 1 ? low : 0x80) && s[i + k] <= (k == 1 ? high : 0xBF);
            if (in_range) continue;
            char text[112];
            if (i + k >= n)
                std::snprintf(text, sizeof text,
                              "'utf-8' codec can't decode bytes in position %zu-%zu: unexpected end of data", i, n - 1);
            else
                std::snprintf(text, sizeof text,
                              "'utf-8' codec can't decode byte 0x%02x in position %zu: invalid continuation byte", c,
                              i);
            if (i + k >= n && k == 1)
                std::snprintf(text, sizeof text,
                              "'utf-8' codec can't decode byte 0x%02x in position %zu: unexpected end of data", c, i);
            return text;
        }
        i += need + 1;
    }
    return std::nullopt;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

KubectlOptions default_kubectl_options() {
    return KubectlOptions{std::chrono::seconds(settings().kubectl_timeout_seconds), {}};
}

std::string resolve_kubectl_binary() {
    const char* configured = std::getenv("VANTORIX_KUBECTL_PATH");
    if (configured && *configured) {
        if (is_executable_file(configured)) return configured;
        char text[4200];
        std::snprintf(text, sizeof text, "Configured kubectl path is not executable: %s", configured);
        log::warning(log::KUBERNETES, text);
    }
    if (auto found = find_in_path(std::getenv("PATH"))) return *found;
    for (std::string_view candidate : KUBECTL_MACOS_CANDIDATE_PATHS)
        if (is_executable_file(std::string(candidate))) return std::string(candidate);
    return "kubectl";
}

std::string decode_output(std::string_view bytes) {
    if (auto problem = utf8_problem(bytes)) throw KubectlRunError(*problem);
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            text.push_back(bytes[i]);
            continue;
        }
        text.push_back('\n');
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    }
    return text;
}

const std::string& checked_object_name(const std::string& name) {
    if (!name.empty() && name.front() == '-') throw KubectlRunError("refused name beginning with '-': " + name);
    return name;
}

CompletedRun _run_kubectl(const std::vector<std::string>& command, const KubectlOptions& options) {
    std::vector<std::string> argv = command;
    if (!argv.empty() && argv.front() == "kubectl") argv.front() = resolve_kubectl_binary();
    const ProcessOutcome outcome = run_process(argv, options.timeout, options.environment);
    switch (outcome.kind) {
        case ProcessOutcome::Kind::not_found:
            throw KubectlNotFound(outcome.failure);
        case ProcessOutcome::Kind::timed_out:
            throw KubectlTimedOut("kubectl timed out");
        case ProcessOutcome::Kind::start_failed:
            throw KubectlRunError(outcome.failure);
        case ProcessOutcome::Kind::exited:
            break;
    }
    return CompletedRun{outcome.exit_status, decode_output(outcome.out), decode_output(outcome.err)};
}

std::string _normalize_kubectl_error(std::string_view err, std::string_view out) {
    const std::string text = unicode::trim(err.empty() ? out : err);
    const std::string lower = unicode::to_lower(text);
    if (contains(lower, "not found") && contains(lower, "pod")) return "pod not found";
    if (contains(lower, "forbidden")) return "forbidden";
    if (contains(lower, "executable file not found") || contains(lower, "no such file or directory"))
        return "kubectl not found";
    if (contains(lower, "connection refused") || contains(lower, "no configuration has been provided"))
        return "kubeconfig missing or cluster unavailable";
    return text.empty() ? "kubectl command failed" : text;
}

}  // namespace vantorix::kube
