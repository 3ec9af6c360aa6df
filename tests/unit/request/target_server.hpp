#pragma once
// Runs tests/fixtures/target_server.py as a child process for the duration of a test suite.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "request/request_runner.hpp"

namespace vantorix::testing {

class TargetServer {
public:
    // tls: serve HTTPS with the self-signed test certificate.
    explicit TargetServer(bool tls = false) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            const std::string script = std::string(VANTORIX_TEST_FIXTURES) + "/target_server.py";
            execl("/usr/bin/python3", "python3", script.c_str(), tls ? "--tls" : static_cast<char*>(nullptr),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // The first line is the port; the pipe stays open so the child never writes into a closed pipe.
        stdout_ = fdopen(out[0], "r");
        char line[32] = {};
        if (stdout_ == nullptr || std::fgets(line, sizeof line, stdout_) == nullptr) {
            stop();
            throw std::runtime_error("target server did not report its port");
        }
        port_ = std::stoi(line);
    }
    TargetServer(const TargetServer&) = delete;
    TargetServer& operator=(const TargetServer&) = delete;
    ~TargetServer() { stop(); }

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // How often the server has been called on a path since the last reset.
    std::int64_t calls(const std::string& path) const {
        const RunExecutionResult r = call("GET", "/calls");
        const auto it = r.body.find(path);
        return it == r.body.end() ? 0 : it->get<std::int64_t>();
    }
    void reset_calls() const { call("POST", "/calls/reset"); }

private:
    RunExecutionResult call(const std::string& method, const std::string& path) const {
        ParsedRequest request{method, url(path), {}, nullptr};
        RunnerOptions options;
        options.allow_private_targets = true;
        const RunExecutionResult r = run_request(request, false, options);
        if (r.status != "success") throw std::runtime_error("target server unreachable: " + r.error_message.value_or(""));
        return r;
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (stdout_ != nullptr) {
            std::fclose(stdout_);
            stdout_ = nullptr;
        }
    }

    pid_t pid_ = -1;
    FILE* stdout_ = nullptr;
    int port_ = 0;
};

// One server per test program, started on first use.
inline const TargetServer& shared_target() {
    static const TargetServer server;
    return server;
}

// A loopback port nobody listens on (bound, then released).
inline int unused_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("no free port");
    close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace vantorix::testing
