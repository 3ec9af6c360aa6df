/*
 * Polls a health URL through one reused libcurl handle until it answers 2xx, the deadline passes,
 * the backend is reported gone, or stop is requested; every outcome carries the attempt count. The
 * stop token reaches both the running transfer, through the progress callback, and the pause
 * between attempts.
 */
#include "backend_health.hpp"

#include <curl/curl.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace vantorix::desktop {

namespace {

using Clock = std::chrono::steady_clock;

struct CurlHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

bool curl_ready() {
    // The static initializer runs the global libcurl init once, on the first call, and keeps its
    // result.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// Returning the full size tells libcurl the body was consumed; the body itself is discarded.
std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

int abort_when_stopped(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl abort the running transfer.
    return static_cast<std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

bool answers_2xx(CURL* handle) {
    if (curl_easy_perform(handle) != CURLE_OK) return false;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Only 200 to 299 count; with redirects off, a 3xx answer is a failed attempt.
    return status >= 200 && status <= 299;
}

// Sleeps for `pause` unless stop is requested first; true when it slept the whole pause.
bool pause_unless_stopped(std::chrono::milliseconds pause, std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate never becomes true, so the wait ends only when the pause runs out or stop is
    // requested.
    return !wake.wait_for(lock, stop, pause, [] { return false; });
}

}  // namespace

HealthOutcome wait_for_backend_health(const std::string& url, const HealthPolicy& policy, std::stop_token stop,
                                      const std::function<bool()>& backend_gone) {
    CurlHandle handle(curl_ready() ? curl_easy_init() : nullptr);
    if (!handle) return {HealthStatus::failed, std::string(HEALTH_CLIENT_FAILURE) + "curl_easy_init failed"};
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(policy.attempt_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // NOPROXY "*" sends the request directly, ignoring proxy settings from the environment.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_body);
    // Progress must be enabled for the transfer-info callback to be called.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abort_when_stopped);
    // Points at the by-value parameter, which lives until the function returns, longer than the
    // handle.
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop);

    const auto gone = [&] { return backend_gone && backend_gone(); };
    const Clock::time_point start = Clock::now();
    int attempts = 0;
    for (;;) {
        if (stop.stop_requested()) return {HealthStatus::cancelled, {}, attempts};
        // A zero deadline returns failed with 0 attempts before any request is made.
        if (Clock::now() - start >= policy.deadline) return {HealthStatus::failed, HEALTH_TIMEOUT_TEXT, attempts};
        if (gone()) return {HealthStatus::backend_exited, {}, attempts};
        ++attempts;
        if (answers_2xx(curl)) return {HealthStatus::healthy, {}, attempts};
        if (gone()) return {HealthStatus::backend_exited, {}, attempts};
        if (!pause_unless_stopped(policy.pause, stop)) return {HealthStatus::cancelled, {}, attempts};
    }
}

HealthPolicy health_policy_from_environment() {
    HealthPolicy policy;
    const char* text = std::getenv(HEALTH_DEADLINE_ENV);
    if (text == nullptr || *text == '\0') return policy;
    char* end = nullptr;
    const long long ms = std::strtoll(text, &end, 10);
    // Only a whole non-negative number is taken: "1500" sets 1.5 s, while "15s" or "-1" keep the
    // default.
    if (*end == '\0' && ms >= 0) policy.deadline = std::chrono::milliseconds(ms);
    return policy;
}

}  // namespace vantorix::desktop
