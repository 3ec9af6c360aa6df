/*
 * Finds the pods behind a selector entry by running kubectl and reading its JSON output.
 * discover_selector_pods first sends a bare name to that service's endpoints and falls back to a
 * label selector when that lookup fails. Selectors containing "," or "=" go straight to the label
 * lookup. Both lookups cap their result at MAX_PODS_PER_SELECTOR and report failure as
 * PodLookupError, with run_lookup and lookup_name converting kubectl's own errors. The member
 * helpers read JSON with defaults, so missing or mistyped fields count as absent instead of
 * throwing.
 */
#include "kube/pod_discovery.hpp"

#include <algorithm>

#include "core/log.hpp"
#include "core/text_forms.hpp"
#include "core/unicode.hpp"

namespace vantorix::kube {
namespace {

// A member of an object, or null when the holder is no object or lacks it.
const Json& member(const Json& holder, const char* key) {
    // A static null lets the returned reference outlive the call when the member is missing.
    static const Json null_value;
    if (!holder.is_object()) return null_value;
    const auto it = holder.find(key);
    return it == holder.end() ? null_value : *it;
}

const Json& array_member(const Json& holder, const char* key) {
    static const Json empty = Json::array();
    const Json& value = member(holder, key);
    return value.is_array() ? value : empty;
}

std::string text_member(const Json& holder, const char* key) {
    const Json& value = member(holder, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Sums restartCount over containerStatuses only; float counts are truncated, and non-numeric ones
// are skipped.
std::int64_t restart_sum(const Json& status) {
    std::int64_t sum = 0;
    for (const Json& container : array_member(status, "containerStatuses")) {
        const Json& count = member(container, "restartCount");
        if (count.is_number_integer()) sum += count.get<std::int64_t>();
        else if (count.is_number_float()) sum += static_cast<std::int64_t>(count.get<double>());
    }
    return sum;
}

bool has_ready_condition(const Json& status) {
    const Json& conditions = array_member(status, "conditions");
    return std::any_of(conditions.begin(), conditions.end(), [](const Json& c) {
        // Needs the string "True"; a status of any other type reads as empty and does not count.
        return text_member(c, "type") == "Ready" && text_member(c, "status") == "True";
    });
}

// Keeps empty parts: "a,,b" gives "a", "" and "b", and empty text gives one empty part. When no
// separator is left, at - start is huge and substr takes the rest.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// Runs a lookup's kubectl command; every way of failing becomes the lookup's own message.
CompletedRun run_lookup(const std::vector<std::string>& command, const KubectlOptions& options,
                        const char* timeout_message) {
    try {
        return _run_kubectl(command, options);
    } catch (const KubectlNotFound&) {
        throw PodLookupError("kubectl not found");
    } catch (const KubectlTimedOut&) {
        throw PodLookupError(timeout_message);
    } catch (const KubectlRunError& e) {
        throw PodLookupError(e.what());
    }
}

// A name refused before kubectl starts is the lookup's failure like any other.
const std::string& lookup_name(const std::string& name) {
    try {
        return checked_object_name(name);
    } catch (const KubectlRunError& e) {
        throw PodLookupError(e.what());
    }
}

Json names_json(const std::vector<PodDetail>& details) {
    Json names = Json::array();
    for (const PodDetail& d : details) names.push_back(d.name);
    return names;
}

}  // namespace

std::string log_form(const Json& value) { return value.is_string() ? value.get<std::string>() : literal_form(value); }

// The first comma-separated part whose trimmed key is service, app or k8s-app, with a non-empty
// value, wins by position, not by key. Worked: "tier=web, app = checkout" gives "checkout".
// Without such a part, the selector is returned unchanged.
std::string _service_name_from_selector(std::string_view selector) {
    for (const std::string& part : split(selector, ',')) {
        const std::size_t eq = part.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = unicode::trim(std::string_view(part).substr(0, eq));
        const std::string value = unicode::trim(std::string_view(part).substr(eq + 1));
        if ((key == "service" || key == "app" || key == "k8s-app") && !value.empty()) return value;
    }
    return std::string(selector);
}

// Drops the last two dash-separated parts: "checkout-api-7d9f8-abcde" gives "checkout-api", and
// "web-0" gives "web". A single part, or a prefix that joins to nothing as in "-a-b", returns the
// pod name.
std::string _service_name_from_pod(std::string_view pod) {
    const std::vector<std::string> parts = split(pod, '-');
    if (parts.size() >= 3) {
        std::string joined;
        for (std::size_t i = 0; i + 2 < parts.size(); ++i) joined += (i ? "-" : "") + parts[i];
        return joined.empty() ? std::string(pod) : joined;
    }
    if (parts.size() == 2) return parts[0];
    return std::string(pod);
}

// Only a bare name qualifies, with no "," or "=" anywhere. " checkout " gives "checkout", and
// blank text gives nothing.
std::optional<std::string> _service_name_for_endpoint_lookup(std::string_view selector) {
    if (selector.find_first_of(",=") != std::string_view::npos) return std::nullopt;
    std::string trimmed = unicode::trim(selector);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::string _selector_for_label_lookup(std::string_view selector) {
    // A bare name is read as the app label: "checkout" becomes "app=checkout".
    if (selector.find('=') != std::string_view::npos) return std::string(selector);
    return "app=" + std::string(selector);
}

std::vector<Json> _parse_kubectl_pods(std::string_view out) {
    Json document;
    try {
        // Empty output counts as an empty object, giving no items instead of a parse error.
        document = out.empty() ? Json::object() : parse_json(out);
    } catch (const std::exception&) {
        throw PodLookupError("kubectl returned invalid JSON while looking up pods");
    }
    std::vector<Json> ready;
    for (const Json& item : array_member(document, "items")) {
        const Json& status = member(item, "status");
        // Keeps only pods in phase Running with a Ready condition of "True". Each copy gets the
        // two markers that _find_pod_details_by_selector reads back.
        if (text_member(status, "phase") != "Running" || !has_ready_condition(status)) continue;
        Json marked = item;
        marked["_vantorix_ready"] = true;
        marked["_vantorix_restart_count"] = restart_sum(status);
        ready.push_back(std::move(marked));
    }
    return ready;
}

std::optional<PodDetail> _pod_detail_from_item(const Json& item, const std::optional<std::string>& fallback) {
    std::string name = text_member(member(item, "metadata"), "name");
    // The fallback is used only when the item has no name; with neither, the item yields nothing.
    if (name.empty()) {
        if (!fallback || fallback->empty()) return std::nullopt;
        name = *fallback;
    }
    const Json& status = member(item, "status");
    PodDetail detail{name, std::nullopt, std::nullopt};
    // Missing or empty conditions or containerStatuses leave ready and restart_count unknown,
    // rather than false or zero.
    if (!array_member(status, "conditions").empty()) detail.ready = has_ready_condition(status);
    if (!array_member(status, "containerStatuses").empty()) detail.restart_count = restart_sum(status);
    return detail;
}

std::vector<PodDetail> _find_pod_details_by_selector(const std::string& ns, const std::string& selector,
                                                     const KubectlOptions& options) {
    const CompletedRun run = run_lookup({"kubectl", "get", "pods", "-n", ns, "-l", selector, "-o", "json"}, options,
                                        "kubectl timed out while looking up pods");
    // A non-zero exit becomes the normalised kubectl error. A successful run with no ready pods is
    // a failure too.
    if (run.exit_status != 0) throw PodLookupError(_normalize_kubectl_error(run.err, run.out));
    std::vector<Json> items = _parse_kubectl_pods(run.out);
    if (items.empty()) throw PodLookupError("no running ready pods found for selector");
    // Newest first, by comparing creationTimestamp texts. Items lacking one compare as empty and
    // sort last, and stable_sort keeps kubectl's order for equal stamps. Worked: of five ready
    // pods, the three newest are kept.
    std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
        return text_member(member(a, "metadata"), "creationTimestamp") >
               text_member(member(b, "metadata"), "creationTimestamp");
    });
    // The cap comes before nameless items are dropped, so fewer than MAX_PODS_PER_SELECTOR entries
    // may remain.
    if (items.size() > MAX_PODS_PER_SELECTOR) items.resize(MAX_PODS_PER_SELECTOR);
    std::vector<PodDetail> details;
    for (const Json& item : items) {
        std::string name = text_member(member(item, "metadata"), "name");
        if (name.empty()) continue;
        // Both markers exist on every item because _parse_kubectl_pods added them.
        details.push_back({std::move(name), item["_vantorix_ready"].get<bool>(),
                           item["_vantorix_restart_count"].get<std::int64_t>()});
    }
    return details;
}

std::vector<std::string> find_pods_by_selector(const std::string& ns, const std::string& selector,
                                               const KubectlOptions& options) {
    std::vector<std::string> names;
    for (PodDetail& d : _find_pod_details_by_selector(ns, selector, options)) names.push_back(std::move(d.name));
    return names;
}

PodDetail _find_pod_detail_by_name(const std::string& ns, const std::string& pod, const KubectlOptions& options) {
    // Never throws. A refused name, a failed run, bad JSON or any other exception gives a detail
    // with only the pod name, so one pod cannot fail the service lookup.
    const PodDetail unknown{pod, std::nullopt, std::nullopt};
    try {
        const CompletedRun run =
            _run_kubectl({"kubectl", "get", "pod", checked_object_name(pod), "-n", ns, "-o", "json"}, options);
        if (run.exit_status != 0) return unknown;
        return _pod_detail_from_item(parse_json(run.out), pod).value_or(unknown);
    } catch (const std::exception&) {
        return unknown;
    }
}

std::vector<PodDetail> _find_pod_details_by_service(const std::string& ns, const std::string& service,
                                                    const KubectlOptions& options) {
    // lookup_name runs while the command is built, so a refused service name fails before kubectl
    // starts.
    const CompletedRun run = run_lookup(
        {"kubectl", "get", "endpoints", lookup_name(service), "-n", ns, "-o", "json"}, options,
        "kubectl timed out while looking up service endpoints");
    if (run.exit_status != 0) throw PodLookupError(_normalize_kubectl_error(run.err, run.out));
    Json document;
    try {
        document = parse_json(run.out);
    } catch (const std::exception&) {
        throw PodLookupError("kubectl returned invalid JSON while looking up service endpoints");
    }
    std::vector<std::string> names;
    // Reads only subsets[].addresses and keeps targets of kind Pod. Repeated names are dropped,
    // keeping first-seen order.
    for (const Json& subset : array_member(document, "subsets")) {
        for (const Json& address : array_member(subset, "addresses")) {
            const Json& target = member(address, "targetRef");
            std::string name = text_member(target, "name");
            if (text_member(target, "kind") != "Pod" || name.empty()) continue;
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
        }
    }
    // Capped after deduplication; each kept pod then costs one more kubectl call, for its ready
    // state and restart count.
    if (names.size() > MAX_PODS_PER_SELECTOR) names.resize(MAX_PODS_PER_SELECTOR);
    if (names.empty()) throw PodLookupError("no ready endpoint pods found for service");
    std::vector<PodDetail> details;
    for (const std::string& name : names) details.push_back(_find_pod_detail_by_name(ns, name, options));
    return details;
}

std::vector<PodDetail> discover_selector_pods(const std::string& ns, const std::string& selector,
                                              const KubectlOptions& options) {
    // Worked: "checkout" is tried as the endpoints of service checkout and, on a PodLookupError,
    // as "-l app=checkout". "app=checkout" goes to the label lookup directly, and its errors
    // propagate.
    const std::optional<std::string> service = _service_name_for_endpoint_lookup(selector);
    if (!service) return _find_pod_details_by_selector(ns, selector, options);
    try {
        std::vector<PodDetail> details = _find_pod_details_by_service(ns, *service, options);
        log::info(log::KUBERNETES, "Kubernetes service endpoints discovered: service=" + *service +
                                       " pods=" + literal_form(names_json(details)));
        return details;
    } catch (const PodLookupError& e) {
        log::warning(log::KUBERNETES,
                     "Kubernetes service endpoint discovery failed, falling back to selector: namespace=" + ns +
                         " service=" + *service + " selector=" + selector + " error=" + e.what());
    }
    return _find_pod_details_by_selector(ns, _selector_for_label_lookup(selector), options);
}

}  // namespace vantorix::kube
