/*
 * Builds a large MultiPodLogsResult in memory: each line goes into its pod's full log and, by
 * whether it contains the id, into correlated or non-correlated logs, while the shared timeline
 * takes events until it holds 5000.
 */
#pragma once
// A heavy log collection for benchmarks: 30 pods x 300 lines (errors, warnings, e-mails, lines carrying
// the given correlation id) and a unified timeline at its 5000-event limit.
#include <string>

#include "kube/kube_records.hpp"

namespace vantorix::bench {

// Minute and second are 10 plus an offset, so every timestamp has exactly 20 characters; one line
// in six is an error naming the id, one a warning.
inline std::string log_line(const std::string& id, int pod, int i) {
    const std::string time = "2024-05-01T10:" + std::to_string(10 + i / 60) + ":" + std::to_string(10 + i % 50) + "Z";
    switch (i % 6) {
        case 0: return time + " [error] payment for " + id + " failed: timeout after 3000 ms";
        case 1: return time + " [warn] slow query on orders table pod=" + std::to_string(pod);
        default: return time + " [info] GET /orders/" + std::to_string(i) + " 200 | 12ms user" + std::to_string(i) + "@example.com";
    }
}

inline MultiPodLogsResult heavy_collection(const std::string& id) {
    MultiPodLogsResult logs;
    logs.status = "passed";
    logs.namespace_ = "shop";
    for (int p = 0; p < 30; ++p) {
        PodLogsResult pod;
        pod.status = "passed";
        pod.service_name = "svc-" + std::to_string(p % 10);
        pod.selector = "app=svc-" + std::to_string(p % 10);
        // Ten services are shared by 30 pods, three each; pod 13 is svc-3-7c9d8-13.
        pod.pod = *pod.service_name + "-7c9d8-" + std::to_string(p);
        for (int i = 0; i < 300; ++i) {
            const std::string line = log_line(id, p, i);
            pod.logs += line + "\n";
            (line.find(id) != std::string::npos ? pod.correlated_logs : pod.non_correlated_logs) += line + "\n";
            // 30 pods of 300 lines make 9000, so the cap fills during pod 16: pods 0-15 give 4800
            // events and pod 16 its first 200.
            if (logs.unified_timeline.size() < 5000) {
                TimelineLogEvent event;
                event.timestamp = "2024-05-01T10:00:00Z";
                event.service = *pod.service_name;
                event.pod = pod.pod;
                event.level = i % 6 == 0 ? "ERROR" : i % 6 == 1 ? "WARNING" : "INFO";
                event.highlighted = event.level == "ERROR";
                // substr(21) drops the 20-character timestamp and the space after it.
                event.message = line.substr(21);
                event.raw_line = line;
                logs.unified_timeline.push_back(std::move(event));
            }
        }
        logs.logs.push_back(std::move(pod));
    }
    return logs;
}

}  // namespace vantorix::bench
