#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace vantorix {

struct UiDefaultScenario {
    std::string curl;
    Json assertions = Json::array();
    std::string hint = "Paste any raw curl command here.";
};

struct UiConfig {
    std::vector<std::pair<std::string, std::string>> storage_keys;
    std::string local_dev_api_key;
    std::vector<std::pair<std::string, std::vector<std::string>>> assertion_operators;
    UiDefaultScenario default_scenario;
    Json kubernetes_defaults;
    Json run_options_defaults;

    // The configuration document the web interface starts from.
    Json to_dict() const;
};

// Every limit, default and switch of the backend; read once from the environment.
struct Settings {
    std::optional<std::string> api_key;
    std::string api_key_header_name = "X-API-Key";
    bool allow_private_targets = false;
    std::vector<std::string> allowed_hosts;
    std::vector<std::string> allowed_origins;
    bool json_logs_enabled = true;
    std::string log_format = "%(asctime)s | %(levelname)s | %(name)s | %(message)s";
    double request_timeout_seconds = 20.0;
    std::int64_t response_body_limit_bytes = 262144;
    std::int64_t kubectl_timeout_seconds = 15;
    std::int64_t max_curl_command_length = 10000;
    std::int64_t max_assertions = 20;
    std::int64_t rate_limit = 30;
    std::int64_t rate_limit_window_seconds = 60;
    std::string scenarios_dir = ".scenarios";
    std::vector<std::string> localhost_hosts{"localhost", "127.0.0.1"};
    std::vector<std::string> sensitive_keys{"password", "authorization", "api_key", "token", "access_token",
                                            "session", "x-api-key", "refresh_token", "secret", "cookie"};
    UiConfig ui;
};

std::vector<std::string> _split_csv(std::string_view value);
bool _env_bool(const char* name, bool default_value);

// Reads the environment as it is now.
Settings load_settings_from_environment();

// The process-wide settings, read from the environment on first use and never changed.
const Settings& settings();

// The configuration script: "window.VANTORIX_UI_CONFIG = {...};".
std::string ui_config_script(const UiConfig& ui);

}  // namespace vantorix
