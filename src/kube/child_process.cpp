#include "kube/child_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantorix::kube {
namespace {

using Clock = std::chrono::steady_clock;

// Closes a descriptor once; keeps the variable honest.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The inherited environment with the overrides applied, as "KEY=VALUE" texts.
std::vector<std::string> build_environment(const Environment& overrides) {
    std::map<std::string, std::string> merged_overrides;
    for (const auto& [key, value] : overrides) merged_overrides[key] = value;
    std::vector<std::string> out;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const std::string key = text.substr(0, text.find('='));
        if (!merged_overrides.count(key)) out.push_back(text);
    }
    for (const auto& [key, value] : merged_overrides) out.push_back(key + "=" + value);
    return out;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// posix_spawn's own attributes and file actions, released whatever happens.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& overrides) {
    if (argv.empty()) {
        outcome_.kind = ProcessOutcome::Kind::start_failed;
        outcome_.failure = "empty command";
        return;
    }
    // Close-on-exec pipes: children started at the same time by other threads must not inherit them,
    // or our reads would never see the end of the stream.
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        const int saved = errno;
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd >= 0) ::close(fd);
        outcome_.kind = ProcessOutcome::Kind::start_failed;
        outcome_.failure = std::strerror(saved);
        return;
    }
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&setup.actions, err_pipe[1], 2);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&default_signals, sig);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&setup.attr, 0);  // its own group, so a time-out can kill all it started
    posix_spawnattr_setsigmask(&setup.attr, &no_signals);
    posix_spawnattr_setsigdefault(&setup.attr, &default_signals);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = build_environment(overrides);
    std::vector<char*> arg_ptrs = pointers(args);
    std::vector<char*> env_ptrs = pointers(env);
    pid_t pid = -1;
    const bool has_slash = argv[0].find('/') != std::string::npos;
    const int rc = has_slash ? ::posix_spawn(&pid, args[0].c_str(), &setup.actions, &setup.attr, arg_ptrs.data(),
                                             env_ptrs.data())
                             : ::posix_spawnp(&pid, args[0].c_str(), &setup.actions, &setup.attr, arg_ptrs.data(),
                                              env_ptrs.data());
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (rc != 0) {
        close_fd(out_fd_);
        close_fd(err_fd_);
        outcome_.kind = (rc == ENOENT || rc == ENOTDIR) ? ProcessOutcome::Kind::not_found
                                                        : ProcessOutcome::Kind::start_failed;
        outcome_.failure = "[Errno " + std::to_string(rc) + "] " + std::strerror(rc) + ": '" + argv[0] + "'";
        return;
    }
    pid_ = pid;
    reaped_ = false;
}

ChildProcess::~ChildProcess() {
    if (!reaped_) {
        kill_group();
        reap();
    }
    close_fd(out_fd_);
    close_fd(err_fd_);
}

void ChildProcess::kill_group() {
    // The child is not reaped yet, so its id still names its group and cannot have been reused.
    if (pid_ > 0 && !reaped_) ::kill(-pid_, SIGKILL);
}

void ChildProcess::reap() {
    if (reaped_) return;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    if (WIFEXITED(status)) outcome_.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) outcome_.exit_status = 128 + WTERMSIG(status);
}

ProcessOutcome ChildProcess::wait(std::chrono::milliseconds limit) {
    if (reaped_) return outcome_;  // never started: the outcome already says why
    const auto deadline = Clock::now() + limit;
    auto remaining_ms = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 ? static_cast<int>(std::min<long long>(left, 100)) : 0;
    };
    auto child_exited = [&] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
    };
    // Both streams drained together, so a child filling one pipe never blocks on the other.
    char buffer[65536];
    bool timed_out = false;
    bool group_killed = false;
    while (out_fd_ >= 0 || err_fd_ >= 0) {
        pollfd fds[2];
        nfds_t count = 0;
        for (int fd : {out_fd_, err_fd_})
            if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
        const int wait_ms = remaining_ms();
        if (wait_ms == 0) {
            timed_out = true;
            break;
        }
        const int ready = ::poll(fds, count, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0 && !group_killed && child_exited()) {
            // The program is done, but something it left in its group still holds a stream open: end
            // it, so the streams close instead of the run waiting for the time limit.
            kill_group();
            group_killed = true;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            int& fd = fds[i].fd == out_fd_ ? out_fd_ : err_fd_;
            std::string& sink = fds[i].fd == out_fd_ ? outcome_.out : outcome_.err;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) sink.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN)) close_fd(fd);
        }
    }
    // The streams are closed; the program may still be running for a moment.
    while (!timed_out && !child_exited()) {
        if (remaining_ms() == 0) {
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Whatever the child left behind in its group goes too.
    kill_group();
    reap();
    close_fd(out_fd_);
    close_fd(err_fd_);
    outcome_.kind = timed_out ? ProcessOutcome::Kind::timed_out : ProcessOutcome::Kind::exited;
    return outcome_;
}

ProcessOutcome run_process(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                           const Environment& overrides) {
    ChildProcess child(argv, overrides);
    return child.wait(limit);
}

}  // namespace vantorix::kube
