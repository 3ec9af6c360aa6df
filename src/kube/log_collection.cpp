/*
 * Collects recent kubectl logs for the selectors and pods a configuration names, and merges them
 * into one result with sorted timelines and warnings. `collect_multi_pod_logs` caps both lists
 * into a Plan. A `Walk` then visits each selector entry and then each explicit pod, skipping
 * repeated (pod, selector) pairs and spending one shared byte budget. With `max_parallel` above 1,
 * `Prefetch` first runs all the kubectl calls on a `TaskPool`, and the walk reads the stored
 * answers through `Sources`. Otherwise `Sources` calls kubectl directly. Because the walk order is
 * the same either way, truncation and warnings come out identical. `Walk` and `Prefetch` keep
 * references to the config, plan and ids, which must outlive them.
 */
#include "kube/log_collection.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <variant>

#include "core/log.hpp"
#include "core/unicode.hpp"
#include "kube/log_timeline.hpp"
#include "kube/pod_discovery.hpp"
#include "kube/task_pool.hpp"

namespace vantorix::kube {
namespace {

// Replaces a pod's whole log once the budget is spent. The truncation line below is appended after
// a cut log instead, and neither line counts toward the budget.
constexpr const char* LIMIT_REACHED_LINE = "[warning] total logs size limit reached; remaining logs were skipped";
constexpr const char* TRUNCATED_LINE = "[warning] logs were truncated because total size limit was exceeded";
constexpr const char* TOTAL_SIZE_WARNING = "total logs size exceeded; logs were truncated";

// A selector entry's pods, or the message its discovery failed with.
using Discovery = std::variant<std::vector<PodDetail>, std::string>;

// Any `std::exception` from discovery becomes its message, so one failing selector never aborts
// the collection of the others.
Discovery discover(const std::string& ns, const std::string& entry, const KubectlOptions& options) {
    try {
        return discover_selector_pods(ns, entry, options);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

// One pod to collect, as the walk reaches it.
struct PodTarget {
    std::string pod;
    // nullopt for explicit pods, so a pod reached both by a selector and explicitly forms two
    // distinct keys.
    std::optional<std::string> selector;
    std::string service_name;
    // Known only for pods found by discovery; explicit targets leave these empty.
    std::optional<bool> ready;
    std::optional<std::int64_t> restart_count;

    std::pair<std::string, std::optional<std::string>> key() const { return {pod, selector}; }
};

// Where the walk gets discoveries and pod logs from: kubectl directly (sequential), or results fetched
// beforehand by the pool (concurrent).
struct Sources {
    // The index refers to `plan_.selectors`, so both sources agree on which entry is meant.
    std::function<Discovery(std::size_t entry_index)> discovery;
    std::function<PodLogsResult(const PodTarget&)> pod_logs;
};

// Returns at most `count` items from the front; an absent list yields an empty vector. For
// example, 12 selectors with a count of 10 keep the first 10.
std::vector<std::string> first(const std::optional<std::vector<std::string>>& list, std::size_t count) {
    if (!list) return {};
    return std::vector<std::string>(list->begin(), list->begin() + static_cast<std::ptrdiff_t>(std::min(count, list->size())));
}

Json list_json(const std::vector<std::string>& items) {
    Json out = Json::array();
    for (const std::string& item : items) out.push_back(item);
    return out;
}

Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

PodTarget discovered_target(const PodDetail& detail, const std::string& entry) {
    // The service name comes from the selector entry, so every pod of one entry shares it.
    return {detail.name, entry, _service_name_from_selector(entry), detail.ready, detail.restart_count};
}

PodTarget explicit_target(const std::string& pod) { return {pod, std::nullopt, _service_name_from_pod(pod), {}, {}}; }

struct Plan {
    std::string ns;
    std::vector<std::string> selectors;
    std::vector<std::string> pods;
};

// The collection itself, in the order the description of it walks: entries, then explicit pods, each
// pod once per way it was reached, the byte budget spent in that order.
class Walk {
public:
    Walk(const KubernetesLogsConfig& config, const Plan& plan, const std::vector<std::string>& ids)
        : config_(config), plan_(plan), ids_(ids) {}

    MultiPodLogsResult run(Sources& sources) {
        // Checks the uncapped config lists, because the plan was already trimmed. The warning
        // appears only when a list has more than MAX_TOTAL_SERVICES (10) items.
        if ((config_.selectors && config_.selectors->size() > MAX_TOTAL_SERVICES) ||
            (config_.pods && config_.pods->size() > MAX_TOTAL_SERVICES))
            warnings_.push_back("services limit exceeded; extra selectors or pods were skipped");
        for (std::size_t i = 0; i < plan_.selectors.size(); ++i) walk_entry(i, sources);
        for (const std::string& pod : plan_.pods) {
            const PodTarget target = explicit_target(pod);
            log::info(log::KUBERNETES, "Kubernetes explicit pod target: pod=" + pod + " service=" + target.service_name);
            add_pod(target, sources);
        }
        return finish();
    }

private:
    void walk_entry(std::size_t index, Sources& sources) {
        const std::string& entry = plan_.selectors[index];
        const std::string service = _service_name_from_selector(entry);
        // A failed discovery becomes a placeholder result with status "error", with the service
        // name in its pod field. No pod logs are gathered for that entry.
        const Discovery found = sources.discovery(index);
        if (const auto* message = std::get_if<std::string>(&found)) {
            log::warning(log::KUBERNETES, "Kubernetes pod discovery failed: namespace=" + plan_.ns +
                                              " selector=" + entry + " error=" + *message);
            PodLogsResult failed;
            failed.status = "error";
            failed.service_name = service;
            failed.selector = entry;
            failed.pod = service;
            failed.error_text = *message;
            results_.push_back(std::move(failed));
            discovery_errors_.push_back(*message);
            return;
        }
        const auto& details = std::get<std::vector<PodDetail>>(found);
        // Pods beyond `MAX_PODS_PER_SELECTOR` are not visited, and no warning is added for them.
        for (std::size_t i = 0; i < std::min(details.size(), MAX_PODS_PER_SELECTOR); ++i) {
            const PodDetail& d = details[i];
            log::info(log::KUBERNETES, "Kubernetes pod discovered: selector=" + entry + " service=" + service +
                                           " pod=" + d.name + " ready=" + log_form(d.ready ? Json(*d.ready) : Json()) +
                                           " restart_count=" +
                                           log_form(d.restart_count ? Json(*d.restart_count) : Json()));
            add_pod(discovered_target(d, entry), sources);
        }
    }

    void add_pod(const PodTarget& target, Sources& sources) {
        // Deduplication happens before the fetch, so in the direct mode a repeated pair never
        // starts kubectl.
        if (!seen_.insert(target.key()).second) return;
        PodLogsResult result = sources.pod_logs(target);
        if (result.error_text) warnings_.push_back(target.pod + ": " + *result.error_text);
        if (!result.logs.empty()) {
            // The split reads the logs before `spend_budget` cuts them. So `correlated_logs` and
            // `non_correlated_logs` can hold text that the budgeted `logs` field no longer has.
            std::tie(result.correlated_logs, result.non_correlated_logs) = _split_correlated_logs(result.logs, ids_);
            spend_budget(result.logs);
        }
        log::info(log::KUBERNETES, "Kubernetes pod logs collected: service=" + log_form(optional_json(result.service_name)) +
                                       " pod=" + result.pod + " status=" + result.status +
                                       " log_chars=" + std::to_string(unicode::length(result.logs)) +
                                       " error=" + log_form(optional_json(result.error_text)));
        // Events come from the budgeted text, including any warning line `spend_budget` put in. A
        // pod with an empty log, or any status other than "passed", adds no events.
        if (result.status == "passed" && !result.logs.empty()) {
            const std::string service =
                result.service_name && !result.service_name->empty() ? *result.service_name : result.pod;
            std::vector<TimelineLogEvent> events = parse_logs_to_events(result.logs, service, result.pod, ids_);
            std::move(events.begin(), events.end(), std::back_inserter(pool_));
        }
        results_.push_back(std::move(result));
    }

    // Example with a cap of 2097152: after 2,000,000 kept bytes, a 200,000-byte log has 97,152
    // bytes left. It is cut at a character boundary no longer than that, and the truncation line
    // is added. Every later non-empty log is then replaced by `LIMIT_REACHED_LINE`.
    void spend_budget(std::string& logs) {
        const std::size_t remaining = MAX_TOTAL_LOGS_BYTES - kept_bytes_;
        if (remaining == 0) {
            logs = std::string(LIMIT_REACHED_LINE) + "\n";
            warnings_.push_back(TOTAL_SIZE_WARNING);
        } else if (logs.size() > remaining) {
            logs = std::string(unicode::cut_at_char_boundary(logs, remaining)) + "\n" + TRUNCATED_LINE + "\n";
            warnings_.push_back(TOTAL_SIZE_WARNING);
            // Jumps straight to the cap instead of adding the cut length, which can be shorter at
            // a character boundary. This guarantees that later pods take the remaining == 0
            // branch.
            kept_bytes_ = MAX_TOTAL_LOGS_BYTES;
        } else {
            kept_bytes_ += logs.size();
        }
    }

    MultiPodLogsResult finish() {
        MultiPodLogsResult out;
        std::vector<TimelineLogEvent> all = _sort_timeline_events(std::move(pool_));
        std::vector<TimelineLogEvent> correlated;
        std::copy_if(all.begin(), all.end(), std::back_inserter(correlated),
                     [](const TimelineLogEvent& e) { return e.correlated; });
        // Prefers correlated events; when none are correlated (for example, with no ids) the full
        // sorted list is used instead.
        std::vector<TimelineLogEvent> unified = correlated.empty() ? all : correlated;
        // Only the unified list's overflow produces a warning. The all and correlated lists are
        // cut silently further down.
        if (unified.size() > MAX_UNIFIED_TIMELINE_EVENTS) {
            unified.resize(MAX_UNIFIED_TIMELINE_EVENTS);
            warnings_.push_back("unified timeline exceeded limit and was truncated");
        }
        // One passed pod is enough for "passed". Discovery placeholders are always "error", and an
        // empty plan also ends as "error", with no `error_text`.
        const bool passed = std::any_of(results_.begin(), results_.end(),
                                        [](const PodLogsResult& r) { return r.status == "passed"; });
        out.status = passed ? "passed" : "error";
        // `error_text` lists only discovery failures, and only when nothing passed. Pod-level
        // failures appear solely in the warnings.
        if (!discovery_errors_.empty() && !passed) out.error_text = join(discovery_errors_, "; ");

        std::vector<std::string> messages = warnings_;
        for (const std::string& e : discovery_errors_) messages.push_back("pod discovery: " + e);
        std::vector<std::string> distinct;
        // Keeps the first occurrence of each message in order, so a size warning added for many
        // pods appears once. The log line below still prints the undeduplicated list.
        for (const std::string& m : messages)
            if (std::find(distinct.begin(), distinct.end(), m) == distinct.end()) distinct.push_back(m);
        if (!distinct.empty()) out.warning_text = join(distinct, "; ");

        log::info(log::KUBERNETES, "Kubernetes logs collection finished: status=" + out.status +
                                       " pod_results=" + std::to_string(results_.size()) +
                                       " timeline_events=" + std::to_string(unified.size()) +
                                       " warnings=" + log_form(list_json(messages)));
        out.namespace_ = plan_.ns;
        out.container = config_.container;
        out.logs = std::move(results_);
        // Counted before the correlated list is capped, so the count can exceed
        // `MAX_UNIFIED_TIMELINE_EVENTS`.
        out.correlated_events_count = static_cast<std::int64_t>(correlated.size());
        if (all.size() > MAX_UNIFIED_TIMELINE_EVENTS) all.resize(MAX_UNIFIED_TIMELINE_EVENTS);
        if (correlated.size() > MAX_UNIFIED_TIMELINE_EVENTS) correlated.resize(MAX_UNIFIED_TIMELINE_EVENTS);
        out.unified_timeline = std::move(unified);
        out.all_timeline = std::move(all);
        out.correlated_timeline = std::move(correlated);
        // Empty ids are left out of the reported list.
        for (const std::string& id : ids_)
            if (!id.empty()) out.correlation_ids.push_back(id);
        return out;
    }

    const KubernetesLogsConfig& config_;
    const Plan& plan_;
    const std::vector<std::string>& ids_;
    std::set<std::pair<std::string, std::optional<std::string>>> seen_;
    std::vector<PodLogsResult> results_;
    std::vector<TimelineLogEvent> pool_;
    std::vector<std::string> warnings_;
    std::vector<std::string> discovery_errors_;
    std::size_t kept_bytes_ = 0;
};

PodLogsResult fetch(const KubernetesLogsConfig& config, const Plan& plan, const PodTarget& target,
                    const KubectlOptions& options) {
    return collect_logs_for_pod(plan.ns, target.pod, config.container, config.since_seconds, config.tail_lines,
                                target.service_name, target.selector, target.ready, target.restart_count, options);
}

// Runs every kubectl call the walk will need on the pool: all discoveries, and the logs of each
// (pod, selector) pair once. The walk then reads the answers in its own order.
class Prefetch {
public:
    // `discoveries_` is sized up front so each discovery task writes only its own slot, which is
    // why those writes take no mutex.
    Prefetch(const KubernetesLogsConfig& config, const Plan& plan, const CollectionOptions& options)
        : config_(config), plan_(plan), options_(options), discoveries_(plan.selectors.size()) {}

    void run() {
        // No more threads than calls that could ever run at once.
        const std::size_t most_calls = plan_.selectors.size() * (1 + MAX_PODS_PER_SELECTOR) + plan_.pods.size();
        TaskPool pool(std::min(options_.max_parallel, most_calls));
        for (std::size_t i = 0; i < plan_.selectors.size(); ++i) {
            // The pool is captured by reference so a discovery task can queue its pods' fetches on
            // the same pool. Those fetches can start while other discoveries are still running.
            pool.submit([this, i, &pool] {
                Discovery found = discover(plan_.ns, plan_.selectors[i], options_.kubectl);
                if (const auto* details = std::get_if<std::vector<PodDetail>>(&found))
                    for (std::size_t k = 0; k < std::min(details->size(), MAX_PODS_PER_SELECTOR); ++k)
                        request(discovered_target((*details)[k], plan_.selectors[i]), pool);
                discoveries_[i] = std::move(found);
            });
        }
        // Explicit pods are queued at once, alongside the discoveries.
        for (const std::string& pod : plan_.pods) request(explicit_target(pod), pool);
        pool.wait_idle();
    }

    Sources sources() {
        return Sources{[this](std::size_t i) { return discoveries_[i]; },
                       [this](const PodTarget& target) {
                           // The walk's own target carries the details of the first way the pod was reached.
                           PodLogsResult result = logs_.at(target.key());
                           result.service_name = target.service_name;
                           result.ready = target.ready;
                           result.restart_count = target.restart_count;
                           return result;
                       }};
    }

private:
    void request(const PodTarget& target, TaskPool& pool) {
        {
            std::lock_guard lock(mutex_);
            // The empty placeholder claims the key under the lock, so concurrent discovery tasks
            // cannot queue a second fetch for the same pair. The finished fetch overwrites it.
            if (!logs_.emplace(target.key(), PodLogsResult{}).second) return;
        }
        pool.submit([this, target] {
            // kubectl runs outside the lock so fetches overlap; only the store is serialized.
            PodLogsResult result = fetch(config_, plan_, target, options_.kubectl);
            std::lock_guard lock(mutex_);
            logs_[target.key()] = std::move(result);
        });
    }

    const KubernetesLogsConfig& config_;
    const Plan& plan_;
    const CollectionOptions& options_;
    std::vector<Discovery> discoveries_;
    std::mutex mutex_;
    std::map<std::pair<std::string, std::optional<std::string>>, PodLogsResult> logs_;
};

}  // namespace

// The status starts as "error" and becomes "passed" only after a zero exit. Failures derived from
// `std::exception` end up in `error_text` instead of propagating.
PodLogsResult collect_logs_for_pod(const std::string& ns, const std::string& pod,
                                   const std::optional<std::string>& container, std::int64_t since_seconds,
                                   std::int64_t tail_lines, const std::optional<std::string>& service_name,
                                   const std::optional<std::string>& selector, const std::optional<bool>& ready,
                                   const std::optional<std::int64_t>& restart_count, const KubectlOptions& options) {
    PodLogsResult result;
    result.status = "error";
    result.service_name = service_name;
    result.selector = selector;
    result.pod = pod;
    result.ready = ready;
    result.restart_count = restart_count;
    try {
        // A name beginning with '-' throws here before kubectl starts, and the generic handler
        // reports it as "unexpected kubectl error: refused name ...".
        std::vector<std::string> command{"kubectl", "-n", ns, "logs", checked_object_name(pod)};
        // An empty container string counts as unset and selects all containers.
        if (container && !container->empty()) {
            command.push_back("-c");
            command.push_back(*container);
        } else {
            command.push_back("--all-containers=true");
        }
        // For example, `since_seconds` 300 and `tail_lines` 200 give "--since=300s" and
        // "--tail=200".
        command.push_back("--since=" + std::to_string(since_seconds) + "s");
        command.push_back("--tail=" + std::to_string(tail_lines));
        CompletedRun run = _run_kubectl(command, options);
        if (run.exit_status != 0) {
            // On a non-zero exit the message is condensed from stderr, or from stdout when stderr
            // is empty, and no logs are kept.
            result.error_text = _normalize_kubectl_error(run.err, run.out);
            return result;
        }
        result.status = "passed";
        result.logs = std::move(run.out);
    } catch (const KubectlNotFound&) {
        result.error_text = "kubectl not found";
    } catch (const KubectlTimedOut&) {
        result.error_text = "kubectl timed out while collecting logs";
    } catch (const std::exception& e) {
        result.error_text = std::string("unexpected kubectl error: ") + e.what();
    }
    return result;
}

MultiPodLogsResult collect_multi_pod_logs(const KubernetesLogsConfig& config,
                                          const std::vector<std::string>& correlation_ids,
                                          const CollectionOptions& options) {
    // A missing namespace becomes an empty string, and both lists are capped at
    // `MAX_TOTAL_SERVICES` here.
    const Plan plan{config.namespace_.value_or(""), first(config.selectors, MAX_TOTAL_SERVICES),
                    first(config.pods, MAX_TOTAL_SERVICES)};
    log::info(log::KUBERNETES, "Kubernetes logs collection started: namespace=" + log_form(optional_json(config.namespace_)) +
                                   " selectors=" + log_form(list_json(plan.selectors)) +
                                   " pods=" + log_form(list_json(plan.pods)) +
                                   " container=" + log_form(optional_json(config.container)) +
                                   " since_seconds=" + std::to_string(config.since_seconds) +
                                   " tail_lines=" + std::to_string(config.tail_lines));
    Walk walk(config, plan, correlation_ids);
    // Both branches walk in the same order; only the place the answers come from differs.
    if (options.max_parallel > 1) {
        Prefetch prefetch(config, plan, options);
        prefetch.run();
        Sources sources = prefetch.sources();
        return walk.run(sources);
    }
    // The lambdas capture locals by reference, which holds because `walk.run` finishes within this
    // call.
    Sources direct{[&](std::size_t i) { return discover(plan.ns, plan.selectors[i], options.kubectl); },
                   [&](const PodTarget& target) { return fetch(config, plan, target, options.kubectl); }};
    return walk.run(direct);
}

MultiPodLogsResult KubernetesLogsService::collect(const KubernetesLogsConfig& config,
                                                  const std::vector<std::string>& correlation_ids) const {
    // A supplied collector replaces the whole default path, including the default
    // `CollectionOptions`.
    if (collector_) return collector_(config, correlation_ids);
    return collect_multi_pod_logs(config, correlation_ids);
}

}  // namespace vantorix::kube
