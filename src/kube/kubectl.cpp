/*
 * Locates the kubectl program, runs it, and turns what it printed into text or a short error. The
 * program is looked for in order: the VANTORIX_KUBECTL_PATH variable, each PATH directory, a fixed
 * list of install locations, and finally the bare name. `_run_kubectl` repeats that lookup on
 * every call whose first element is "kubectl", so a changed environment takes effect on the next
 * run. Each way the process can fail to finish becomes its own exception type. Both output streams
 * must be strict UTF-8, and every "\r\n" or lone "\r" becomes "\n".
 */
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

// `stat` follows symlinks, so a link to a regular file passes. `access` then checks execute
// permission for the calling process.
bool is_executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Tries the directories of the colon-separated value left to right, and the first executable hit
// wins. An empty component stands for the current directory: "/a::/b" tries /a/kubectl, ./kubectl,
// then /b/kubectl.
std::optional<std::string> find_in_path(const char* path_value) {
    if (!path_value) return std::nullopt;
    std::string_view rest = path_value;
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        std::string candidate(dir.empty() ? std::string_view(".") : dir);
        candidate.append("/kubectl");
        if (is_executable_file(candidate)) return candidate;
        // A trailing colon leaves one more empty component, which is still tried as "." before
        // this return.
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

// Lower-case hex with a 0x prefix, for example 0xc3. The 8-byte buffer holds the longest form
// "0xff" and its terminator.
std::string hex_byte(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", c);
    return text;
}

// The first byte sequence that is not UTF-8, described as Python's UTF-8 decoder describes it (the
// message users of the original tool know): where it starts and why it is refused.
std::optional<std::string> utf8_problem(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const std::string prefix = "'utf-8' codec can't decode ";
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Continuation bytes needed, and the allowed range of the first one (no overlong forms, no
        // surrogates, nothing beyond U+10FFFF).
        std::size_t need = 0;
        // These bounds apply only to the first continuation byte; later ones are checked against
        // 0x80–0xBF at the comparison below.
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) need = 1;
        else if (c >= 0xE0 && c <= 0xEF) need = 2, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        else if (c >= 0xF0 && c <= 0xF4) need = 3, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        else return prefix + "byte " + hex_byte(c) + " in position " + std::to_string(i) + ": invalid start byte";
        // The continuation bytes are checked in order, and the first one that is missing or out of
        // range decides the message.
        for (std::size_t k = 1; k <= need; ++k) {
            // The data ends inside a sequence. With "a\xC3" only the start byte is present, so the
            // message is "byte 0xc3 in position 1: unexpected end of data". With "\xE2\x82" it is
            // "bytes in position 0-1".
            if (i + k >= n) {
                if (i + 1 == n)
                    return prefix + "byte " + hex_byte(c) + " in position " + std::to_string(i) + ": unexpected end of data";
                return prefix + "bytes in position " + std::to_string(i) + "-" + std::to_string(n - 1) +
                       ": unexpected end of data";
            }
            const unsigned char next = s[i + k];
            if (next >= (k == 1 ? low : 0x80) && next <= (k == 1 ? high : 0xBF)) continue;
            if (k == 1)
                return prefix + "byte " + hex_byte(c) + " in position " + std::to_string(i) + ": invalid continuation byte";
            // The reported span stops at the last byte that was accepted. For E2 82 41 the third
            // byte fails, so the message is "bytes in position 0-1: invalid continuation byte".
            return prefix + "bytes in position " + std::to_string(i) + "-" + std::to_string(i + k - 1) +
                   ": invalid continuation byte";
        }
        // Skips the whole validated sequence.
        i += need + 1;
    }
    return std::nullopt;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

KubectlOptions default_kubectl_options() {
    return KubectlOptions{std::chrono::seconds(settings().kubectl_timeout_seconds), {}};
}

// A set but empty VANTORIX_KUBECTL_PATH is ignored. A set path that is not executable is logged
// and the search continues, so a wrong setting never stops kubectl from being found elsewhere.
std::string resolve_kubectl_binary() {
    const char* configured = std::getenv("VANTORIX_KUBECTL_PATH");
    if (configured && *configured) {
        if (is_executable_file(configured)) return configured;
        log::warning(log::KUBERNETES, std::string("Configured kubectl path is not executable: ") + configured);
    }
    if (auto found = find_in_path(std::getenv("PATH"))) return *found;
    for (std::string_view candidate : KUBECTL_MACOS_CANDIDATE_PATHS)
        if (is_executable_file(std::string(candidate))) return std::string(candidate);
    return "kubectl";
}

// The whole buffer is validated before anything is copied, so one bad byte rejects the entire
// output. Line endings are then unified: "a\r\nb\rc" becomes "a\nb\nc".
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
    // Only a leading '-' is refused; an empty name passes through unchanged.
    if (!name.empty() && name.front() == '-') throw KubectlRunError("refused name beginning with '-': " + name);
    return name;
}

// Works on a copy, so the caller's command keeps its literal "kubectl" for the next call.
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
    // A non-exit outcome never reaches this point. Decoding can still throw `KubectlRunError`
    // after a normal exit, whatever the exit status.
    return CompletedRun{outcome.exit_status, decode_output(outcome.out), decode_output(outcome.err)};
}

// stderr is used unless it is empty; only then is stdout read. The checks run in order on
// lower-cased text. 'Error from server (NotFound): pods "api-1" not found' gives "pod not found",
// because that check runs before the "forbidden" one. Anything unmatched is returned trimmed, in
// its original case.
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
