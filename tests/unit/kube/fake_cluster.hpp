/*
 * Runs the fake Kubernetes API server (a Python script) as a child process for each FakeCluster,
 * writing the fixture into a fresh temporary folder and waiting until the server prints its port
 * as the first output line. options() then gives kubectl a KUBECONFIG and a KUBECACHEDIR inside
 * that folder, requests() asks the server over plain HTTP which paths it has answered, and stop()
 * or the destructor kills and reaps it. The folder outlives the process because TempDir is a
 * member, destroyed after the destructor body has called stop(). processes_with_environment finds
 * leftover kubectl children through the folder path in their environment.
 */
#pragma once
// Test support: a temporary folder, and the fake Kubernetes API server (tests/fixtures/fake_kube_api.py)
// with a kubeconfig and kubectl cache folder of its own, so the real kubectl can be driven without a
// cluster and without touching ~/.kube.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "kube/kubectl.hpp"

// Declared for posix_spawn, so the server inherits the test process's environment.
extern char** environ;

namespace vantorix::kube::testing {

// VANTORIX_TEST_FIXTURES must be defined by the build as a string literal naming the fixtures
// folder.
inline const std::string FIXTURES = VANTORIX_TEST_FIXTURES;
inline const std::string STUBS = FIXTURES + "/kubectl_stubs";

class TempDir {
public:
    // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's writable
    // storage; on failure it throws before path_ is set.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantorix-kube-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // The error_code overload keeps the destructor from throwing when removal fails.
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is deleted because two owners would each remove the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string read_file(const std::string& path) {
    // A missing or unreadable file yields an empty string, since the iterator over a failed stream
    // is already at its end.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A running fake API server on 127.0.0.1 with its own kubeconfig; killed and reaped on destruction.
class FakeCluster {
public:
    explicit FakeCluster(const Json& fixture, double delay_seconds = 0) {
        // The temporary stream is flushed and closed at the end of this statement, before the
        // server is started and reads the file.
        std::ofstream(dir_.file("fixture.json")) << compact_json(fixture);
        std::vector<std::string> args{"/usr/bin/python3", FIXTURES + "/fake_kube_api.py", dir_.file("fixture.json"),
                                      "--kubeconfig-dir", dir_.path()};
        if (delay_seconds > 0) {
            args.push_back("--delay");
            args.push_back(std::to_string(delay_seconds));
        }
        // The server's standard output goes into this pipe so its first line, the port, can be
        // read.
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child the write end becomes standard output and the read end is closed.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        // argv points into args, which must stay alive until posix_spawn returns.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn does not search PATH, hence the absolute interpreter path in args.
        const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start the fake API server");
        }
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(out[0]);
        // atoi gives 0 for empty or non-numeric text, which the check below treats as a failed
        // start.
        port_ = std::atoi(line.c_str());
        if (port_ <= 0) {
            // The destructor does not run when a constructor throws, so the server is killed here
            // before leaving.
            stop();
            throw std::runtime_error("the fake API server printed no port");
        }
    }
    ~FakeCluster() { stop(); }
    FakeCluster(const FakeCluster&) = delete;
    FakeCluster& operator=(const FakeCluster&) = delete;

    // Ends the server; kubectl then finds nobody listening on its port.
    void stop() {
        // pid_ is -1 after a stop, so a second call, such as the destructor after a test's own
        // stop(), does nothing.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    int port() const { return port_; }
    const std::string& dir() const { return dir_.path(); }

    // Each kubectl call gets these two variables pointing into the cluster's folder; the default
    // time-out is 30 seconds.
    KubectlOptions options(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
        return KubectlOptions{timeout,
                              {{"KUBECONFIG", dir_.file("kubeconfig")}, {"KUBECACHEDIR", dir_.file("cache")}}};
    }

    // The request paths (with queries) the server has answered.
    std::vector<std::string> requests() const {
        const Json list = parse_json(get("/_fake/requests"));
        std::vector<std::string> out;
        for (const Json& item : list) out.push_back(item.get<std::string>());
        return out;
    }

private:
    // Sends one HTTP/1.1 GET with Connection: close and reads until the server closes, so the
    // whole response is in hand; the body is everything after the first blank line, or empty when
    // there is none.
    std::string get(const std::string& path) const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            throw std::runtime_error("cannot reach the fake API server");
        }
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        (void)!::write(fd, request.data(), request.size());
        std::string response;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) response.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        const std::size_t body = response.find("\r\n\r\n");
        return body == std::string::npos ? "" : response.substr(body + 4);
    }

    // Declared first, so it is built before the constructor body writes into it and destroyed only
    // after stop() has run.
    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Processes whose environment mentions `marker` (for example a test's own temporary folder): any kubectl
// started for that test and still alive shows up here.
inline std::vector<int> processes_with_environment(const std::string& marker) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only numeric entries of /proc are processes; the test's own process is skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (std::stoi(name) == ::getpid()) continue;
        // A process that has exited or whose environment cannot be read gives an empty string and
        // is not counted.
        const std::string env = read_file(entry.path().string() + "/environ");
        if (env.find(marker) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

}  // namespace vantorix::kube::testing
