// Running kubectl as a child: time-outs, large and undecodable output, missing programs, locating it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "config/settings.hpp"
#include "fake_cluster.hpp"
#include "kube/child_process.hpp"
#include "kube/kubectl.hpp"
#include "kube/log_collection.hpp"
#include "kube/pod_discovery.hpp"

namespace vantorix::kube {
namespace {

using namespace std::chrono_literals;
using testing::STUBS;
using testing::TempDir;

// Running or sleeping; a zombie waiting for its reaper counts as gone.
bool process_alive(int pid) {
    // /proc/<pid>/stat reads "pid (name) state ...", so the last ')' skips any parentheses inside
    // the program name, and the state letter sits two characters after it. No ')', nothing after
    // it, or state 'Z' all count as gone.
    const std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Sets an environment variable for one test and restores the old value.
class ScopedEnv {
public:
    // Only a variable that was set is remembered, so the destructor can unset one that was absent
    // rather than leave it set to an empty value.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Keeps the pointer, not a copy, so the name must outlive the guard; every use here passes a
    // string literal.
    const char* name_;
    std::optional<std::string> old_;
};

// A child that never ends on its own must be stopped at the time limit, together with the helper
// it started, and must not be left as an unreaped zombie.
TEST(ChildProcess, TimeOutKillsTheWholeGroupAndReapsIt) {
    TempDir tmp;
    const auto started = std::chrono::steady_clock::now();
    ProcessOutcome outcome;
    {
        // The extra environment entry names the file the test later reads two pids from: the
        // shell's first, then its helper's.
        ChildProcess child({STUBS + "/hang"}, {{"STUB_PID_FILE", tmp.file("pids")}});
        // let the stub start its helper first, however slow the machine is
        for (int i = 0; i < 500 && testing::read_file(tmp.file("pids")).find('\n') == std::string::npos; ++i)
            std::this_thread::sleep_for(10ms);
        // 700 ms ends the wait long before the child would finish, so the outcome must be
        // timed_out; the waitpid check just after shows wait() has reaped the child before
        // returning.
        outcome = child.wait(700ms);
        // reaped already: the id no longer names a zombie child of ours
        EXPECT_EQ(::waitpid(child.pid(), nullptr, WNOHANG), -1);
    }
    EXPECT_EQ(outcome.kind, ProcessOutcome::Kind::timed_out);
    // Up to 5 s of start-up polling (500 × 10 ms) plus the 700 ms limit fits under this bound, so
    // a wait that ignores its limit fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
    std::istringstream pids(testing::read_file(tmp.file("pids")));
    int shell = 0, helper = 0;
    pids >> shell >> helper;
    // A helper of 0 means the second pid never reached the file.
    ASSERT_GT(helper, 0);
    // The helper was reparented when its shell died; give init a moment to reap it.
    for (int i = 0; i < 100 && process_alive(helper); ++i) std::this_thread::sleep_for(10ms);
    // Both being dead shows the kill reached the whole process group, not only the direct child.
    EXPECT_FALSE(process_alive(shell));
    EXPECT_FALSE(process_alive(helper));
}

// The program prints "done" and exits at once but leaves a helper behind; the result must come
// long before the 20 s limit, and the helper must be gone soon after.
TEST(ChildProcess, AFinishedProgramDoesNotWaitForWhatItLeftBehind) {
    TempDir tmp;
    const auto started = std::chrono::steady_clock::now();
    const ProcessOutcome outcome = run_process({STUBS + "/leaves_holder"}, 20s, {{"STUB_PID_FILE", tmp.file("pid")}});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(outcome.kind, ProcessOutcome::Kind::exited);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.out, "done\n");
    const int helper = std::atoi(testing::read_file(tmp.file("pid")).c_str());
    ASSERT_GT(helper, 0);
    for (int i = 0; i < 100 && process_alive(helper); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(process_alive(helper));
}

// 6 × 1024 × 1024 = 6291456 bytes go to each stream. A child blocks once a pipe nobody reads is
// full, so output this large only comes back whole if both streams are read while the program
// runs.
TEST(ChildProcess, DrainsLargeOutputOnBothStreams) {
    const std::size_t size = 6 * 1024 * 1024;
    const ProcessOutcome outcome = run_process({STUBS + "/huge"}, 20s, {{"STUB_HUGE_BYTES", std::to_string(size)}});
    ASSERT_EQ(outcome.kind, ProcessOutcome::Kind::exited);
    EXPECT_EQ(outcome.exit_status, 3);
    EXPECT_EQ(outcome.out.size(), size);
    EXPECT_EQ(outcome.err.size(), size);
    EXPECT_EQ(outcome.out.substr(0, 12), "stdout line ");
    EXPECT_EQ(outcome.err.substr(0, 12), "stderr line ");
}

// A missing absolute path and a bare name absent from the search path both give not_found; an
// existing file that cannot be run gives start_failed with the system's error text.
TEST(ChildProcess, StartFailuresAreKeptApart) {
    EXPECT_EQ(run_process({"/nonexistent/kubectl"}, 5s).kind, ProcessOutcome::Kind::not_found);
    EXPECT_EQ(run_process({"vantorix-no-such-program"}, 5s).kind, ProcessOutcome::Kind::not_found);
    const ProcessOutcome denied = run_process({STUBS + "/not_executable"}, 5s);
    EXPECT_EQ(denied.kind, ProcessOutcome::Kind::start_failed);
    EXPECT_NE(denied.failure.find("Permission denied"), std::string::npos) << denied.failure;
}

TEST(ChildProcess, ArgumentsReachTheProgramUnquotedWithNoInput) {
    // Spaces, quotes and shell syntax arrive as the very same arguments: no shell is involved.
    const ProcessOutcome outcome =
        run_process({STUBS + "/echo_args", "a b", "'q'", "$(echo x)", ";", ""}, 5s, {{"KUBECONFIG", "/tmp/k"}});
    // One argument per output line, the empty one as an empty line, then the KUBECONFIG value
    // passed as extra environment.
    EXPECT_EQ(outcome.out, "a b\n'q'\n$(echo x)\n;\n\nKUBECONFIG=/tmp/k\n");
    // stdin is empty, so a reader of it ends at once
    EXPECT_EQ(run_process({"/bin/cat"}, 5s).out, "");
}

// _run_kubectl turns a time-out into KubectlTimedOut, a missing program into KubectlNotFound, and
// any other start failure or undecodable output into KubectlRunError.
TEST(RunKubectl, FailuresAreKeptApart) {
    // The time limit first, then extra environment entries, as the KUBECONFIG case in
    // CollectLogsForPod shows.
    const KubectlOptions quick{800ms, {}};
    EXPECT_THROW(_run_kubectl({STUBS + "/hang"}, quick), KubectlTimedOut);
    EXPECT_THROW(_run_kubectl({"/nonexistent/kubectl", "get"}, quick), KubectlNotFound);
    EXPECT_THROW(_run_kubectl({STUBS + "/not_executable"}, quick), KubectlRunError);
    try {
        _run_kubectl({STUBS + "/bad_utf8"}, quick);
        FAIL() << "undecodable output was accepted";
    } catch (const KubectlRunError& e) {
        EXPECT_STREQ(e.what(), "'utf-8' codec can't decode byte 0xff in position 8: invalid start byte");
    }
    const CompletedRun huge = _run_kubectl({STUBS + "/huge"}, KubectlOptions{20s, {}});
    EXPECT_EQ(huge.exit_status, 3);  // a non-zero exit is a result, not a failure
    EXPECT_EQ(huge.out.size(), 6291456u);
}

TEST(RunKubectl, DecodesAndNormalisesLineEndings) {
    // CRLF and a lone CR both become LF, so "a\r\nb\rc\n" comes back as "a\nb\nc\n"; valid
    // multi-byte text passes through unchanged.
    EXPECT_EQ(decode_output("a\r\nb\rc\n"), "a\nb\nc\n");
    EXPECT_EQ(decode_output("\xd0\xb6"), "\xd0\xb6");
    struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"ab\xe2\x82", "'utf-8' codec can't decode bytes in position 2-3: unexpected end of data"},
        {"\xe2(", "'utf-8' codec can't decode byte 0xe2 in position 0: invalid continuation byte"},
        {"ok\xf0\x9f\x98(", "'utf-8' codec can't decode bytes in position 2-4: invalid continuation byte"},
        {"\xed\xa0\x80", "'utf-8' codec can't decode byte 0xed in position 0: invalid continuation byte"},
        {"x\xc3", "'utf-8' codec can't decode byte 0xc3 in position 1: unexpected end of data"},
        {"\xc0\x80", "'utf-8' codec can't decode byte 0xc0 in position 0: invalid start byte"},
    };
    // Each bad input must throw KubectlRunError carrying exactly its expected message, position
    // included.
    for (const Case& c : cases) {
        try {
            decode_output(c.bytes);
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const KubectlRunError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Lookup order: VANTORIX_KUBECTL_PATH if it names a usable program, then each PATH directory in
// turn, then a fixed fallback location.
TEST(RunKubectl, LocatesTheProgram) {
    TempDir tmp;
    {
        ScopedEnv configured("VANTORIX_KUBECTL_PATH", STUBS + "/echo_args");
        EXPECT_EQ(resolve_kubectl_binary(), STUBS + "/echo_args");
        // "kubectl" as the first element is replaced by the located program
        EXPECT_EQ(_run_kubectl({"kubectl", "version"}, KubectlOptions{5s, {}}).out.substr(0, 8), "version\n");
    }
    {
        // an unusable configured path is skipped; the search path comes next
        const std::string bin = tmp.file("bin");
        std::filesystem::create_directory(bin);
        std::filesystem::copy_file(STUBS + "/echo_args", bin + "/kubectl");
        // The configured file exists but cannot be run, so it is passed over; /nonexistent is
        // skipped, and the copy in bin wins over /usr/bin.
        ScopedEnv configured("VANTORIX_KUBECTL_PATH", STUBS + "/not_executable");
        ScopedEnv path("PATH", "/nonexistent:" + bin + ":/usr/bin");
        EXPECT_EQ(resolve_kubectl_binary(), bin + "/kubectl");
    }
    {
        // An empty setting counts as unset, and PATH names only an empty directory, so only the
        // fallback is left.
        ScopedEnv configured("VANTORIX_KUBECTL_PATH", "");
        ScopedEnv path("PATH", tmp.path());
        EXPECT_EQ(resolve_kubectl_binary(), "/usr/bin/kubectl");  // the last fallback location exists here
    }
}

TEST(RunKubectl, TimeOutSettingFromTheEnvironment) {
    // Each pair is a setting and the seconds expected: "2.5" becomes 3, while zero, negative or
    // unparsable values fall back to 15.
    const std::pair<const char*, std::int64_t> cases[] = {{"2.5", 3}, {"1", 1}, {"0", 15}, {"-4", 15}, {"abc", 15}};
    for (const auto& [value, seconds] : cases) {
        ScopedEnv timeout("VANTORIX_KUBECTL_TIMEOUT_SECONDS", value);
        EXPECT_EQ(load_settings_from_environment().kubectl_timeout_seconds, seconds) << value;
    }
    ::unsetenv("VANTORIX_KUBECTL_TIMEOUT_SECONDS");
    EXPECT_EQ(load_settings_from_environment().kubectl_timeout_seconds, 15);
}

// A pod name beginning with '-' would be read by kubectl as an option, so each entry point must
// stop it before any process starts.
TEST(RunKubectl, RefusesNamesThatLookLikeOptions) {
    // The stub would print whatever it received; the name must never reach it.
    ScopedEnv configured("VANTORIX_KUBECTL_PATH", STUBS + "/echo_args");
    const KubectlOptions quick{5s, {}};
    // Arguments: namespace, pod, container, since-seconds, tail lines, service name, selector,
    // ready flag, restart count and options, as CollectLogsForPod's echoed command shows.
    const PodLogsResult logs = collect_logs_for_pod("prod", "--kubeconfig=/etc/x", std::nullopt, 120, 300, {}, {}, {},
                                                    {}, quick);
    EXPECT_EQ(logs.status, "error");
    EXPECT_EQ(logs.error_text, "unexpected kubectl error: refused name beginning with '-': --kubeconfig=/etc/x");
    // The detail lookup does not throw; it returns a PodDetail carrying only the name.
    EXPECT_EQ(_find_pod_detail_by_name("prod", "-x", quick), (PodDetail{"-x", std::nullopt, std::nullopt}));
    try {
        discover_selector_pods("prod", "-orders", quick);
        FAIL() << "a name beginning with '-' was looked up";
    } catch (const PodLookupError& e) {
        // the endpoints lookup refuses it; the fallback is a label selector, which is no positional argument
        SUCCEED() << e.what();
    }
}

// Each stub drives one outcome; service name, selector, ready flag and restart count are copied
// into the result whatever kubectl did.
TEST(CollectLogsForPod, StubOutcomes) {
    struct Case {
        std::string stub;
        std::string status;
        std::optional<std::string> error;
        std::string logs;
    } cases[] = {
        {STUBS + "/hang", "error", "kubectl timed out while collecting logs", ""},
        {STUBS + "/bad_utf8", "error",
         "unexpected kubectl error: 'utf-8' codec can't decode byte 0xff in position 8: invalid start byte", ""},
        {STUBS + "/echo_args", "passed", std::nullopt,
         "-n\nprod\nlogs\norders-1\n-c\napp\n--since=60s\n--tail=50\nKUBECONFIG=/k\n"},
    };
    for (const Case& c : cases) {
        ScopedEnv configured("VANTORIX_KUBECTL_PATH", c.stub);
        const PodLogsResult r = collect_logs_for_pod("prod", "orders-1", "app", 60, 50, "orders", "app=orders", true, 1,
                                                     KubectlOptions{800ms, {{"KUBECONFIG", "/k"}}});
        EXPECT_EQ(r.status, c.status) << c.stub;
        EXPECT_EQ(r.error_text, c.error) << c.stub;
        EXPECT_EQ(r.logs, c.logs) << c.stub;
        EXPECT_EQ(r.service_name, "orders");
        EXPECT_EQ(r.selector, "app=orders");
        EXPECT_EQ(r.ready, true);
        EXPECT_EQ(r.restart_count, 1);
    }
}

}  // namespace
}  // namespace vantorix::kube
