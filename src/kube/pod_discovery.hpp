#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "kube/kubectl.hpp"

// Which pods stand behind a service name or a label selector, found through kubectl.
namespace vantorix::kube {

inline constexpr std::size_t MAX_PODS_PER_SELECTOR = 3;

struct PodDetail {
    std::string name;
    std::optional<bool> ready;
    std::optional<std::int64_t> restart_count;
    bool operator==(const PodDetail&) const = default;
};

// A lookup that failed; the message is what the collection reports for the selector entry.
struct PodLookupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string _service_name_from_selector(std::string_view selector);
std::string _service_name_from_pod(std::string_view pod);
std::optional<std::string> _service_name_for_endpoint_lookup(std::string_view selector);
std::string _selector_for_label_lookup(std::string_view selector);

// The ready pod items of a pod list, marked with "_vantorix_ready" and "_vantorix_restart_count".
std::vector<Json> _parse_kubectl_pods(std::string_view out);
std::optional<PodDetail> _pod_detail_from_item(const Json& item, const std::optional<std::string>& fallback = {});

std::vector<PodDetail> _find_pod_details_by_selector(const std::string& ns, const std::string& selector,
                                                     const KubectlOptions& options = default_kubectl_options());
std::vector<std::string> find_pods_by_selector(const std::string& ns, const std::string& selector,
                                               const KubectlOptions& options = default_kubectl_options());
PodDetail _find_pod_detail_by_name(const std::string& ns, const std::string& pod,
                                   const KubectlOptions& options = default_kubectl_options());
std::vector<PodDetail> _find_pod_details_by_service(const std::string& ns, const std::string& service,
                                                    const KubectlOptions& options = default_kubectl_options());
std::vector<PodDetail> discover_selector_pods(const std::string& ns, const std::string& selector,
                                              const KubectlOptions& options = default_kubectl_options());

// How values appear in the collection's log messages ("None", "True", "['a', 'b']", texts as they are).
std::string log_form(const Json& value);

}  // namespace vantorix::kube
