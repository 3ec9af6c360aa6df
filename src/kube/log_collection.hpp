#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kube/kube_records.hpp"
#include "kube/kubectl.hpp"

// Collecting the recent logs of every pod a configuration names, into one result with a timeline.
namespace vantorix::kube {

inline constexpr std::size_t MAX_TOTAL_SERVICES = 10;
inline constexpr std::size_t MAX_TOTAL_LOGS_BYTES = 2097152;
inline constexpr std::size_t MAX_UNIFIED_TIMELINE_EVENTS = 5000;
// kubectl children of one collection running at once.
inline constexpr std::size_t DEFAULT_KUBECTL_CONCURRENCY = 6;

PodLogsResult collect_logs_for_pod(const std::string& ns, const std::string& pod,
                                   const std::optional<std::string>& container, std::int64_t since_seconds,
                                   std::int64_t tail_lines, const std::optional<std::string>& service_name = {},
                                   const std::optional<std::string>& selector = {},
                                   const std::optional<bool>& ready = {},
                                   const std::optional<std::int64_t>& restart_count = {},
                                   const KubectlOptions& options = default_kubectl_options());

struct CollectionOptions {
    KubectlOptions kubectl = default_kubectl_options();
    // 1 walks the kubectl calls one after another; more runs the independent ones concurrently. The
    // result is the same either way.
    std::size_t max_parallel = DEFAULT_KUBECTL_CONCURRENCY;
};

MultiPodLogsResult collect_multi_pod_logs(const KubernetesLogsConfig& config,
                                          const std::vector<std::string>& correlation_ids = {},
                                          const CollectionOptions& options = {});

// What the run pipeline collects through; a different collector (canned results for tests and
// benchmarks) can be put in its place.
class KubernetesLogsService {
public:
    using Collector =
        std::function<MultiPodLogsResult(const KubernetesLogsConfig&, const std::vector<std::string>&)>;

    explicit KubernetesLogsService(Collector collector = nullptr) : collector_(std::move(collector)) {}

    MultiPodLogsResult collect(const KubernetesLogsConfig& config,
                               const std::vector<std::string>& correlation_ids = {}) const;

private:
    Collector collector_;
};

}  // namespace vantorix::kube
