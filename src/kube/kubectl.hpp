#pragma once
#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "kube/child_process.hpp"

// Finding and running kubectl, and condensing its failures into short messages.
namespace vantorix::kube {

inline constexpr std::array<std::string_view, 3> KUBECTL_MACOS_CANDIDATE_PATHS{
    "/opt/homebrew/bin/kubectl", "/usr/local/bin/kubectl", "/usr/bin/kubectl"};

// How kubectl children are run: the time limit, and variables added to the inherited environment
// (tests point kubectl at their own cluster this way without touching the process environment).
struct KubectlOptions {
    std::chrono::milliseconds timeout;
    Environment environment;
};

// The settings' time-out, nothing added to the environment.
KubectlOptions default_kubectl_options();

// The program could not be found.
struct KubectlNotFound : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The time limit expired; the child and everything it started were killed.
struct KubectlTimedOut : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Any other failure to run kubectl or read what it printed (cannot start, output not UTF-8, refused name).
struct KubectlRunError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CompletedRun {
    int exit_status = 0;
    std::string out;  // UTF-8, line endings "\n"
    std::string err;
};

std::string resolve_kubectl_binary();

// Runs the command (a first element "kubectl" is replaced by the located program). A non-zero exit is
// returned, not thrown.
CompletedRun _run_kubectl(const std::vector<std::string>& command,
                          const KubectlOptions& options = default_kubectl_options());

std::string _normalize_kubectl_error(std::string_view err, std::string_view out = "");

// Object names go to kubectl as positional arguments; one that begins with "-" would be read as an
// option, so it is refused (throws KubectlRunError) before kubectl starts.
const std::string& checked_object_name(const std::string& name);

// Reads kubectl's bytes as UTF-8 text with "\n" line endings; throws KubectlRunError with the decoder's
// description when they are not UTF-8.
std::string decode_output(std::string_view bytes);

}  // namespace vantorix::kube
