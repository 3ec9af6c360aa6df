/*
 * Starts the backend as a child process and owns it through BackendChild. start_backend_process
 * builds the child's environment and argv before forking; the child then resets its signal state,
 * points its standard streams at /dev/null and execs. An exec failure travels back as an errno
 * over a close-on-exec pipe, while end of file on that pipe means exec succeeded. BackendChild
 * caches the wait status once the child is reaped, so kill and exit_status never wait on or signal
 * the same pid twice.
 */
#include "backend_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/close_range.h>
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "shell_config.hpp"

extern char** environ;

namespace vantorix::desktop {

namespace fs = std::filesystem;

BackendChild& BackendChild::operator=(BackendChild&& other) noexcept {
    if (this != &other) {
        // The child this handle owned is killed and reaped before the other's is taken over. The
        // moved-from handle is left with pid -1, so its destructor does nothing.
        kill();
        pid_ = std::exchange(other.pid_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
    }
    return *this;
}

void BackendChild::kill() {
    // Nothing to do for an empty handle (pid -1 after a move) or for a child that has already been
    // reaped.
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // The wait is retried only when a signal interrupts it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
}

std::optional<int> BackendChild::exit_status() {
    if (pid_ <= 0 || status_) return status_;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, so status_ stays empty and the
    // next call asks again.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_;
}

std::string describe_wait_status(int status) {
    // For example, a child killed by SIGKILL gives "killed by signal 9", and one that calls
    // _exit(127) gives "exit status 127".
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

Outcome<fs::path> resolve_backend_program() {
    // A set, non-empty hook path is used as given, without checking that it exists.
    if (const char* hook = std::getenv(BACKEND_PATH_ENV); hook != nullptr && *hook != '\0') {
        return Outcome<fs::path>::success(hook);
    }
    std::error_code ec;
    // /proc/self/exe is the Linux link to this executable, and the backend is looked for in the
    // same folder.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return Outcome<fs::path>::failure(SIDECAR_PREPARE_FAILURE + ec.message());
    return Outcome<fs::path>::success(self.parent_path() / BACKEND_PROGRAM);
}

namespace {

// The child's environment, built before fork because only async-signal-safe calls may follow it.
std::vector<std::string> child_environment(const EnvironmentAdditions& additions) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        // Entries are matched by the "NAME=" prefix. So an inherited VANTORIX_DESKTOP_PORT=1 is
        // dropped when the additions hold that name, and the added entry is appended at the end
        // instead.
        for (const auto& [name, value] : additions) replaced = replaced || text.rfind(name + "=", 0) == 0;
        if (!replaced) entries.push_back(text);
    }
    for (const auto& [name, value] : additions) entries.push_back(name + "=" + value);
    return entries;
}

// The pointers point into `texts`, which must stay alive and unresized until execve. A null
// terminator is appended because execve requires one.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

class Pipe {
public:
    // O_CLOEXEC makes exec close the child's copy of the write end, and that closing is what tells
    // the parent the exec succeeded.
    Pipe() { ok_ = ::pipe2(fds_, O_CLOEXEC) == 0; }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        close_read();
        close_write();
    }
    bool ok() const { return ok_; }
    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    void close_read() { close_fd(fds_[0]); }
    void close_write() { close_fd(fds_[1]); }

private:
    static void close_fd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
    bool ok_ = false;
};

[[noreturn]] void exec_child(const char* program, char* const argv[], char* const envp[], int error_pipe, pid_t parent) {
#ifdef __linux__
    // The backend must not outlive the shell, even when the shell is killed outright.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, the death signal would never be sent. A changed
    // parent pid reveals that race, and the child quits.
    if (::getppid() != parent) ::_exit(127);
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#else
    (void)parent;
#endif
    // The signal mask and the SIGPIPE disposition survive exec, so they are reset here to give the
    // backend defaults whatever the shell had set.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);  // only its copies on 0-2 survive exec
    if (null_fd >= 0) {
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
    }
    ::execve(program, argv, envp);
    // errno is saved at once, before write can change it; the parent reads exactly these bytes.
    const int error = errno;
    ssize_t written = ::write(error_pipe, &error, sizeof error);
    (void)written;
    ::_exit(127);
}

// Reads the errno the child sends when exec fails; end of file means exec succeeded.
int read_exec_error(int fd) {
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(fd, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    // A short read, a read error or end of file all count as 0, which means no exec error.
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

Outcome<BackendChild> start_backend_process(const fs::path& program, const EnvironmentAdditions& additions) {
    std::string program_text = program.string();
    std::vector<std::string> env_texts = child_environment(additions);
    std::vector<char*> envp = pointers(env_texts);
    // argv holds only the program path, so the backend gets no arguments.
    std::vector<char*> argv{program_text.data(), nullptr};

    Pipe error_pipe;
    if (!error_pipe.ok()) return Outcome<BackendChild>::failure(SIDECAR_START_FAILURE + std::string(std::strerror(errno)));
    // Taken before fork so the child can compare it with its parent after setting the death
    // signal.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return Outcome<BackendChild>::failure(SIDECAR_START_FAILURE + std::string(std::strerror(errno)));
    // The child works on fork's copies of these buffers, so the vectors built above are still
    // valid there.
    if (pid == 0) exec_child(program_text.c_str(), argv.data(), envp.data(), error_pipe.write_end(), parent);

    // The parent must close its write end; otherwise read_exec_error would never see end of file
    // and would block after a successful exec.
    error_pipe.close_write();
    BackendChild child(pid);
    if (const int error = read_exec_error(error_pipe.read_end()); error != 0) {
        child.kill();  // reaps the child that failed to exec
        return Outcome<BackendChild>::failure(SIDECAR_START_FAILURE + std::string(std::strerror(error)) + ": " + program_text);
    }
    return Outcome<BackendChild>::success(std::move(child));
}

}  // namespace vantorix::desktop
