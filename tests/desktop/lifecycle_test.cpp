// The portable lifecycle of the desktop shell: port reservation, the backend child, its state and the health wait.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "backend_health.hpp"
#include "backend_port.hpp"
#include "backend_state.hpp"
#include "shell_lifecycle.hpp"

using namespace vantorix::desktop;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Elapsed wall time on the steady clock, used for the timing bounds below.
long long ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A loopback HTTP server answering each request with the next status of its script (the last one repeats);
// with `silent` it accepts connections and never answers.
class StubServer {
public:
    // Binding with port zero lets the kernel choose a free loopback port, which getsockname then
    // reads back for url().
    explicit StubServer(std::vector<int> statuses, bool silent = false) : statuses_(std::move(statuses)), silent_(silent) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~StubServer() {
        // shutdown makes the blocked accept fail so serve returns; the held sockets are closed
        // only after join, when the server thread no longer touches held_.
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
        for (int client : held_) ::close(client);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/health"; }
    int requests() const { return requests_; }

private:
    void serve() {
        while (!stopping_) {
            // A failed accept, as after shutdown in the destructor, ends the serving thread.
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            char buffer[2048];
            // Only one recv is read per connection, and a connection closed without data is not
            // counted as a request.
            if (::recv(client, buffer, sizeof buffer, 0) <= 0) {
                ::close(client);
                continue;
            }
            const int index = requests_++;
            if (silent_) {
                // A silent server keeps the socket open without replying, so the client waits
                // until its own attempt timeout or a stop.
                held_.push_back(client);
                continue;
            }
            // The index is clamped, so the last scripted status repeats, e.g. {503} answers 503 to
            // every request.
            const int status = statuses_[std::min<std::size_t>(index, statuses_.size() - 1)];
            const std::string reply = "HTTP/1.1 " + std::to_string(status) +
                                      " X\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    std::vector<int> statuses_;
    bool silent_;
    int fd_ = -1;
    int port_ = 0;
    // Atomic because the test thread reads the count while the server thread increments it.
    std::atomic<int> requests_{0};
    std::atomic<bool> stopping_{false};
    std::vector<int> held_;
    std::thread thread_;
};

// Arguments follow the HealthPolicy field order: overall deadline, per-attempt timeout, pause
// between attempts.
HealthPolicy quick_policy(std::chrono::milliseconds deadline, std::chrono::milliseconds attempt_timeout = 1000ms,
                          std::chrono::milliseconds pause = 20ms) {
    return HealthPolicy{deadline, attempt_timeout, pause};
}

// Signal 0 only probes for the process; after the child has been killed and reaped the pid no
// longer exists.
bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0; }

// A throw-away folder with shell scripts standing in for the backend.
class ScriptFolder {
public:
    ScriptFolder() {
        char pattern[] = "/tmp/vantorix-desktop-test-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place, which is why pattern is a writable array.
        path_ = ::mkdtemp(pattern);
    }
    ~ScriptFolder() { fs::remove_all(path_); }
    fs::path script(const std::string& name, const std::string& body, bool executable = true) const {
        const fs::path file = path_ / name;
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        // Passing executable=false leaves only read and write bits, which lets a start fail with
        // "Permission denied".
        fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
        return file;
    }
    fs::path file(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

std::string wait_for_file(const fs::path& file) {
    const auto start = Clock::now();
    while (ms_since(start) < 5000) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        // The script writes a single line, so a trailing newline marks the file as complete rather
        // than half written; after five seconds an empty text is returned.
        if (!text.str().empty() && text.str().back() == '\n') return text.str();
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

}  // namespace

struct HealthCase {
    const char* name;
    std::vector<int> statuses;
    HealthStatus expected;
    // Only compared for healthy cases; failed cases keep retrying until the 400 ms deadline, so
    // only a lower bound is checked there.
    int attempts;
};

class HealthWaitTest : public ::testing::TestWithParam<HealthCase> {};

TEST_P(HealthWaitTest, FollowsTheAnswersOfTheHealthEndpoint) {
    const HealthCase& c = GetParam();
    StubServer server(c.statuses);
    const HealthOutcome outcome = wait_for_backend_health(server.url(), quick_policy(400ms));
    EXPECT_EQ(outcome.status, c.expected);
    if (c.expected == HealthStatus::failed) {
        EXPECT_EQ(outcome.message, "Vantorix backend did not become healthy in time.");
        EXPECT_GT(outcome.attempts, 3);
    } else {
        EXPECT_EQ(outcome.attempts, c.attempts);
        EXPECT_EQ(server.requests(), c.attempts);
    }
}

// The 204 and 299 cases show every 2xx status counts as healthy; 302 does not.
INSTANTIATE_TEST_SUITE_P(Statuses, HealthWaitTest,
                         ::testing::Values(HealthCase{"ok_at_once", {200}, HealthStatus::healthy, 1},
                                           HealthCase{"unavailable_then_no_content", {503, 503, 204}, HealthStatus::healthy, 3},
                                           HealthCase{"edge_of_2xx", {500, 299}, HealthStatus::healthy, 2},
                                           HealthCase{"redirect_is_not_healthy", {302}, HealthStatus::failed, 0},
                                           HealthCase{"always_unavailable", {503}, HealthStatus::failed, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HealthWait, PausesBetweenAttempts) {
    StubServer server({503, 503, 503, 200});
    const auto start = Clock::now();
    const HealthOutcome outcome = wait_for_backend_health(server.url(), quick_policy(5000ms, 1000ms, 250ms));
    EXPECT_EQ(outcome.status, HealthStatus::healthy);
    EXPECT_EQ(outcome.attempts, 4);
    // Four attempts mean three pauses of 250 ms, so at least 750 ms must pass; the upper bound
    // allows one second of slack.
    EXPECT_GE(ms_since(start), 3 * 250);
    EXPECT_LT(ms_since(start), 3 * 250 + 1000);
}

TEST(HealthWait, TestsTheDeadlineBeforeTheFirstAttempt) {
    StubServer server({200});
    // A zero deadline is checked before any request is sent, so the server never sees one.
    const HealthOutcome outcome = wait_for_backend_health(server.url(), quick_policy(0ms));
    EXPECT_EQ(outcome.status, HealthStatus::failed);
    EXPECT_EQ(outcome.attempts, 0);
    EXPECT_EQ(server.requests(), 0);
}

TEST(HealthWait, AnAttemptStartedBeforeTheDeadlineRunsToItsTimeout) {
    StubServer server({200}, /*silent=*/true);
    const auto start = Clock::now();
    // The 100 ms deadline passes during the first attempt, yet that attempt waits its full 600 ms
    // and no second one starts.
    const HealthOutcome outcome = wait_for_backend_health(server.url(), quick_policy(100ms, 600ms));
    EXPECT_EQ(outcome.status, HealthStatus::failed);
    EXPECT_EQ(outcome.message, "Vantorix backend did not become healthy in time.");
    EXPECT_EQ(outcome.attempts, 1);
    EXPECT_GE(ms_since(start), 600);
    EXPECT_LT(ms_since(start), 1500);
}

TEST(HealthWait, RefusedConnectionsAreRetriedUntilTheDeadline) {
    // The reserved port is free and nothing binds it, so each connection is refused at once and
    // retried after the pause.
    const std::string port = pick_backend_port().value();  // nothing listens there
    const auto start = Clock::now();
    const HealthOutcome outcome =
        wait_for_backend_health("http://127.0.0.1:" + port + "/health", quick_policy(300ms, 1000ms, 50ms));
    EXPECT_EQ(outcome.status, HealthStatus::failed);
    EXPECT_GE(outcome.attempts, 3);
    EXPECT_GE(ms_since(start), 300);
}

TEST(HealthWait, StopsWhenTheBackendHasExited) {
    StubServer server({503});
    int asked = 0;
    const HealthOutcome outcome =
        wait_for_backend_health(server.url(), quick_policy(5000ms), {}, [&] { return ++asked > 2; });
    EXPECT_EQ(outcome.status, HealthStatus::backend_exited);
    EXPECT_EQ(outcome.attempts, 1);
}

TEST(HealthWait, AStopRequestAbortsARunningAttempt) {
    StubServer server({200}, /*silent=*/true);
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    const auto start = Clock::now();
    // The stop arrives after about 200 ms, while the silent server would otherwise hold the
    // attempt for its 10 s timeout.
    const HealthOutcome outcome = wait_for_backend_health(server.url(), quick_policy(20000ms, 10000ms), stop.get_token());
    stopper.join();
    EXPECT_EQ(outcome.status, HealthStatus::cancelled);
    EXPECT_LT(ms_since(start), 4000);  // curl looks at the stop about once a second, long before the time-out
}

TEST(PortReservation, GivesAFreeLoopbackPortAsDecimalText) {
    const Outcome<std::string> port = pick_backend_port();
    ASSERT_TRUE(port.ok()) << port.error();
    ASSERT_EQ(port.value().find_first_not_of("0123456789"), std::string::npos);
    const int number = std::stoi(port.value());
    ASSERT_GT(number, 0);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding the same port succeeding shows that pick_backend_port does not keep its own socket
    // bound.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "reserved port is not free";
    ::close(fd);
}

TEST(Addresses, AreBuiltFromHostAndPort) {
    const BackendAddresses a = backend_addresses("43117");
    EXPECT_EQ(a.health_url, "http://127.0.0.1:43117/health");
    EXPECT_EQ(a.ui_url, "http://127.0.0.1:43117/");
}

TEST(BackendProgram, IsFoundBesideTheExecutableUnlessTheHookNamesAnother) {
    ::unsetenv("VANTORIX_DESKTOP_BACKEND_PATH");
    const Outcome<fs::path> beside = resolve_backend_program();
    ASSERT_TRUE(beside.ok());
    EXPECT_EQ(beside.value(), fs::read_symlink("/proc/self/exe").parent_path() / "vantorix-backend");
    ::setenv("VANTORIX_DESKTOP_BACKEND_PATH", "/opt/other/backend", 1);
    EXPECT_EQ(resolve_backend_program().value(), fs::path("/opt/other/backend"));
    ::unsetenv("VANTORIX_DESKTOP_BACKEND_PATH");
}

TEST(BackendChild, RunsWithTheAddedEnvironmentAndIsKilledOnceByStop) {
    ScriptFolder folder;
    const fs::path out = folder.file("env.txt");
    // exec makes sleep take over the shell's pid, so the pid checked below is the long-running
    // process itself.
    const fs::path program = folder.script(
        "backend", "echo \"$VANTORIX_DESKTOP_HOST $VANTORIX_DESKTOP_PORT $VANTORIX_TEST_INHERITED\" > " + out.string() +
                       "\nexec sleep 30");
    ::setenv("VANTORIX_DESKTOP_PORT", "1", 1);  // the addition must win over an inherited value
    ::setenv("VANTORIX_TEST_INHERITED", "kept", 1);
    // The added variables are expected to be applied at start, so unsetting them afterwards must
    // not change what the child sees.
    Outcome<BackendChild> child =
        start_backend_process(program, {{"VANTORIX_DESKTOP_HOST", "127.0.0.1"}, {"VANTORIX_DESKTOP_PORT", "40001"}});
    ::unsetenv("VANTORIX_DESKTOP_PORT");
    ::unsetenv("VANTORIX_TEST_INHERITED");
    ASSERT_TRUE(child.ok()) << child.error();
    EXPECT_EQ(wait_for_file(out), "127.0.0.1 40001 kept\n");

    BackendState state;
    const pid_t pid = child.value().pid();
    store_backend(state, std::move(child.value()));
    EXPECT_FALSE(backend_exit_status(state).has_value());
    // Run events other than exit_requested leave the backend running.
    _handle_run_event(state, RunEvent::other);
    EXPECT_TRUE(process_exists(pid));

    _handle_run_event(state, RunEvent::exit_requested);
    EXPECT_FALSE(process_exists(pid));  // killed and reaped
    EXPECT_FALSE(state.child.has_value());
    // With the child already removed from state, a repeated stop_backend and a later exit event
    // find nothing to do.
    stop_backend(state);  // a second stop finds nothing
    _handle_run_event(state, RunEvent::exit);
    EXPECT_FALSE(state.child.has_value());
}

TEST(BackendChild, ReportsAnEarlyExit) {
    ScriptFolder folder;
    BackendState state;
    Outcome<BackendChild> child = start_backend_process(folder.script("backend", "exit 3"), {});
    ASSERT_TRUE(child.ok()) << child.error();
    store_backend(state, std::move(child.value()));
    std::optional<int> status;
    const auto start = Clock::now();
    // Polls for up to five seconds, because the script's exit is not instant after the start.
    while (!status && ms_since(start) < 5000) {
        status = backend_exit_status(state);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(status.has_value());
    // describe_wait_status turns the raw status from backend_exit_status into text such as "exit
    // status 3".
    EXPECT_EQ(describe_wait_status(*status), "exit status 3");
    stop_backend(state);  // nothing left to kill, must not block or fail
}

struct StartFailureCase {
    const char* name;
    bool create;
    bool executable;
    const char* reason;
};

class BackendStartFailureTest : public ::testing::TestWithParam<StartFailureCase> {};

TEST_P(BackendStartFailureTest, NamesTheSidecarStartFailure) {
    const StartFailureCase& c = GetParam();
    ScriptFolder folder;
    const fs::path program = c.create ? folder.script("backend", "exit 0", c.executable) : folder.file("missing");
    const Outcome<BackendChild> child = start_backend_process(program, {});
    ASSERT_FALSE(child.ok());
    // Every start failure begins with this fixed prefix, and then carries the system error text
    // named in the case.
    EXPECT_EQ(child.error().rfind("Failed to start Vantorix backend sidecar: ", 0), 0u) << child.error();
    EXPECT_NE(child.error().find(c.reason), std::string::npos) << child.error();
}

INSTANTIATE_TEST_SUITE_P(Programs, BackendStartFailureTest,
                         ::testing::Values(StartFailureCase{"missing", false, false, "No such file or directory"},
                                           StartFailureCase{"not_executable", true, false, "Permission denied"}),
                         [](const auto& info) { return std::string(info.param.name); });
