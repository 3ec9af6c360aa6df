// The generated test modules run for real: against the local target server, under Debian's python3
// with pytest and requests. A faithful expectation passes; a broken one fails (and never errors).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "assertions/pytest_generator.hpp"

namespace vantorix {
namespace {

namespace fs = std::filesystem;

// Absolute interpreter path used to probe for modules, to launch the server and to run pytest.
const char* PYTHON = "/usr/bin/python3";

// Any nonzero shell status counts as not ready, which makes SetUp skip rather than fail.
bool python_ready() {
    return std::system((std::string(PYTHON) + " -c 'import pytest, requests' >/dev/null 2>&1").c_str()) == 0;
}

// The target server as a child process, stopped when the object goes away.
class TargetServer {
public:
    // Starts the fixture server with its stdout on a pipe and takes the first line it prints as
    // the port. If pipe, fork or exec fails, no digits arrive, port_ stays 0 and SetUp reports
    // that the server did not start.
    TargetServer() {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        // In the child, stdout is routed into the pipe and both original descriptors are dropped,
        // so only stdout holds the write end.
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            const std::string script = std::string(VANTORIX_TEST_FIXTURES) + "/target_server.py";
            execl(PYTHON, PYTHON, script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent closes its write end so the read loop ends on end of file if the child dies
        // before printing a newline.
        close(out[1]);
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        close(out[0]);
        port_ = std::atoi(line.c_str());
    }
    // SIGTERM then waitpid, so neither a live server nor a zombie outlives the test; skipped when
    // no child was created.
    ~TargetServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    TargetServer(const TargetServer&) = delete;
    TargetServer& operator=(const TargetServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

class TempDir {
public:
    // mkdtemp fills the XXXXXX suffix in place; on failure path_ stays empty and the destructor
    // removes nothing.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vantorix-generated-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    // Removes the whole tree, generated modules and logs included, ignoring errors through the
    // error_code overload.
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class GeneratedPytestRunTest : public ::testing::Test {
protected:
    // The fixture constructor has already started the server before this check, so even a skipped
    // test starts and stops it.
    void SetUp() override {
        if (!python_ready()) GTEST_SKIP() << PYTHON << " lacks pytest or requests";
        ASSERT_GT(server_.port(), 0) << "target server did not start";
    }

    // pytest's exit status for the module: 0 all passed, 1 some failed, 2+ could not run.
    int run(const PytestGenerationInput& input, const std::string& name) {
        const fs::path file = dir_.path() / ("test_" + name + ".py");
        // The temporary ofstream is destroyed at the end of this statement, flushing the module to
        // disk before pytest is launched.
        std::ofstream(file) << generate_pytest_code(input);
        const fs::path log = dir_.path() / (name + ".log");
        // Runs from the temporary directory with the cache plugin disabled so no .pytest_cache is
        // written, and sends both streams to the log that output_ then holds for failure messages.
        const std::string command = "cd '" + dir_.path().string() + "' && " + PYTHON +
                                    " -m pytest -q -p no:cacheprovider '" + file.string() + "' >'" + log.string() +
                                    "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(log);
        output_ = std::string(std::istreambuf_iterator<char>(in), {});
        // A run killed by a signal returns -1, which matches none of pytest's exit codes.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The Authorization header is passed already masked; body may be a JSON value, a plain string
    // or null.
    PytestGenerationInput request(const char* method, const std::string& path, Json body) {
        PytestGenerationInput in;
        in.scenario_name = "Generated run " + path;
        in.request.method = method;
        in.request.url = server_.url(path);
        in.request.headers_masked = {{"X-Test", "1"}, {"Authorization", "***MASKED***"}};
        in.request.body_masked = std::move(body);
        return in;
    }

    static AssertionInput json_path(const char* path, const char* op, Json expected = nullptr) {
        AssertionInput a;
        a.type = "json_path";
        a.path = path;
        a.operator_ = op;
        a.expected = std::move(expected);
        return a;
    }
    static AssertionInput status(const char* op, int code) {
        AssertionInput a;
        a.type = "status_code";
        a.operator_ = op;
        a.expected = code;
        return a;
    }
    static AssertionInput human(const char* text) {
        AssertionInput a;
        a.type = "human_query";
        a.query = text;
        return a;
    }

    // Declared before dir_, so on teardown the directory is removed first and the server stopped
    // last.
    TargetServer server_;
    TempDir dir_;
    std::string output_;
};

TEST_F(GeneratedPytestRunTest, FaithfulExpectationsPassAgainstTheRealService) {
    // A JSON body with true and null, an odd method, a path with a double quote: all must still run.
    PytestGenerationInput echo =
        request("POST", "/echo", parse_json(R"({"name": "Ёж", "active": true, "gone": null, "tags": ["a", 1.5]})"));
    // Each expectation is written to hold for this request, and not_exists on the quoted path
    // passes only if the generated code keeps that path intact as a Python string.
    echo.assertions = {
        status("equals", 200),
        json_path("method", "equals", "POST"),
        json_path("path", "contains", "echo"),
        json_path("headers", "not_empty"),
        json_path("query", "empty"),
        json_path("we\"ird\\path", "not_exists"),
        json_path("body_length", "not_equals", 0),
        human("assert response 200\nassert request is successful\nassert response is json\n"
              "assert response not empty\ncheck that method equals POST\n"
              "assert request finished faster than 10 seconds\nassert logs have no errors\nassert pod ready"),
        human("найди запрос где method=POST\nпроверь что path равен /echo\nпроверь что headers не пустой"),
    };
    EXPECT_EQ(run(echo, "echo"), 0) << output_;

    // A null body sends a GET with no payload; the numeric segment in items.1 addresses an array
    // position.
    PytestGenerationInput listing = request("GET", "/json-charset", nullptr);
    listing.assertions = {json_path("items.1", "equals", 2), json_path("ok", "exists"),
                          human("find result where ok=true\ncheck that items contains 2\ncheck that missing not_exists"),
                          human("assert there is x with ok=true")};
    EXPECT_EQ(run(listing, "listing"), 0) << output_;

    // A non-standard method and a plain-string body must reach the server unchanged for the two
    // equals checks to pass.
    PytestGenerationInput form = request("M-SEARCH", "/echo", "a=1&b=2");
    form.assertions = {json_path("method", "equals", "M-SEARCH"), json_path("body", "equals", "a=1&b=2")};
    EXPECT_EQ(run(form, "form"), 0) << output_;
}

TEST_F(GeneratedPytestRunTest, BrokenExpectationsFail) {
    struct Case {
        const char* name;
        AssertionInput a;
    };
    // Each case alone makes the module's single test fail; exit code 1 plus the 1 failed summary
    // separates a failing assertion from a module that errors or cannot be collected.
    const Case cases[] = {
        {"status", status("equals", 201)},
        {"path", json_path("method", "equals", "GET")},
        {"missing", json_path("method", "not_exists")},
        {"human_status", human("проверь что ответ 404")},
        {"human_find", human("find item where method=PUT\ncheck that path equals /echo")},
        {"human_check", human("find item where method=POST\ncheck that path equals /other")},
    };
    for (const Case& c : cases) {
        PytestGenerationInput in = request("POST", "/echo", parse_json(R"({"k": "v"})"));
        in.assertions = {c.a};
        EXPECT_EQ(run(in, c.name), 1) << c.name << "\n" << output_;
        EXPECT_NE(output_.find("1 failed"), std::string::npos) << c.name << "\n" << output_;
    }
}

}  // namespace
}  // namespace vantorix
