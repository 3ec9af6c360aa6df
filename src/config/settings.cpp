/*
 * Builds the backend's Settings from environment variables, each falling back to a default, and
 * serves one copy of them to the whole process. Small readers turn raw variables into strings,
 * comma-separated lists, booleans and positive seconds. load_settings_from_environment calls them
 * once per field and then attaches the fixed web-interface configuration, which UiConfig::to_dict
 * and ui_config_script turn into a JSON script. settings() caches the first load, so environment
 * changes made later are not seen through it.
 */
#include "config/settings.hpp"

#include <cmath>
#include <cstdlib>

#include "core/unicode.hpp"

namespace vantorix {

namespace {

// An unset variable gives nullopt, while a variable that is set but empty gives an empty string,
// so callers can tell the two apart.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

std::string env_or(const char* name, std::string_view fallback) {
    return env(name).value_or(std::string(fallback));
}

// A positive number of seconds from the environment (tests shorten waits with it), else the default.
double positive_seconds(const char* name, double fallback) {
    const std::optional<std::string> raw = env(name);
    if (!raw) return fallback;
    char* end = nullptr;
    const double v = std::strtod(raw->c_str(), &end);
    // Rejects an empty value, trailing text, NaN, infinity, zero and negatives. For example "2.5"
    // gives 2.5, while "2.5s", "0" and "-1" all give the fallback.
    if (raw->empty() || end != raw->c_str() + raw->size() || !std::isfinite(v) || v <= 0) return fallback;
    return v;
}

UiConfig default_ui_config() {
    UiConfig ui;
    ui.storage_keys = {
        {"apiKey", "vantorix_api_key"},
        {"curl", "vantorix_curl"},
        {"requestComposer", "vantorix_request_composer"},
        {"assertions", "vantorix_assertions"},
        {"assertionsMode", "vantorix_assertions_mode"},
        {"humanAssertions", "vantorix_human_assertions"},
        {"advancedJsonAssertions", "vantorix_advanced_json_assertions"},
        {"language", "vantorix_language"},
        {"kubernetes", "vantorix_kubernetes"},
        {"runOptions", "vantorix_run_options"},
        {"scenarioEnvironment", "vantorix_scenario_environment"},
        {"loadedScenarioId", "vantorix_loaded_scenario_id"},
        {"scenarioRunHistory", "vantorix_scenario_run_history"},
        {"layoutWidgets", "vantorix_layout_widgets"},
        {"reportTab", "vantorix_report_tab"},
        {"maskSensitiveReports", "vantorix_mask_sensitive_reports"},
    };
    ui.local_dev_api_key = env_or("VANTORIX_UI_LOCAL_DEV_API_KEY", "quiet-owl-bin-rotate-us");
    ui.assertion_operators = {
        {"status_code", {"equals", "not_equals"}},
        {"json_path", {"equals", "not_equals", "exists", "not_exists", "empty", "not_empty", "contains"}},
    };
    ui.kubernetes_defaults = Json::object();
    ui.kubernetes_defaults["enabled"] = false;
    ui.kubernetes_defaults["namespace"] = "";
    ui.kubernetes_defaults["mode"] = "selectors";
    ui.kubernetes_defaults["pods"] = Json::array();
    ui.kubernetes_defaults["selectors"] = Json::array();
    ui.kubernetes_defaults["container"] = "";
    ui.kubernetes_defaults["since_seconds"] = 120;
    ui.kubernetes_defaults["tail_lines"] = 300;
    ui.run_options_defaults = Json::object();
    ui.run_options_defaults["generate_pytest"] = true;
    ui.run_options_defaults["mask_sensitive_data"] = false;
    return ui;
}

}  // namespace

// Splits on commas, trims each piece and drops the empty ones. For example " a, ,b," gives ["a",
// "b"], and an empty value gives an empty list.
std::vector<std::string> _split_csv(std::string_view value) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        const std::string piece = unicode::trim(value.substr(start, comma == std::string_view::npos ? value.npos : comma - start));
        if (!piece.empty()) out.push_back(piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

// Only a case-insensitive "true" counts as true, so "1", "yes" or any other set value is false. An
// unset variable falls back to the default.
bool _env_bool(const char* name, bool default_value) {
    const std::string raw = env_or(name, default_value ? "true" : "false");
    return unicode::to_lower(raw) == "true";
}

Settings load_settings_from_environment() {
    Settings s;
    s.api_key = env("VANTORIX_API_KEY");
    s.allow_private_targets = _env_bool("VANTORIX_ALLOW_PRIVATE_TARGETS", false);
    s.allowed_hosts = _split_csv(env_or("VANTORIX_ALLOWED_HOSTS", "localhost,127.0.0.1,testserver"));
    s.allowed_origins = _split_csv(env_or("VANTORIX_ALLOWED_ORIGINS", "http://localhost:8000,http://127.0.0.1:8000"));
    s.json_logs_enabled = _env_bool("VANTORIX_JSON_LOGS", true);
    s.scenarios_dir = env_or("VANTORIX_SCENARIOS_DIR", ".scenarios");
    // The struct's own value is passed as the fallback, so an unset or invalid variable keeps the
    // default of 20 seconds.
    s.request_timeout_seconds = positive_seconds("VANTORIX_REQUEST_TIMEOUT_SECONDS", s.request_timeout_seconds);
    // Whole seconds; tests shorten kubectl's time-out with it.
    s.kubectl_timeout_seconds = static_cast<std::int64_t>(std::ceil(
        positive_seconds("VANTORIX_KUBECTL_TIMEOUT_SECONDS", static_cast<double>(s.kubectl_timeout_seconds))));
    s.ui = default_ui_config();
    return s;
}

const Settings& settings() {
    // A function-local static is initialised once, even when the first calls come from several
    // threads at the same time, so every caller shares the same instance.
    static const Settings instance = load_settings_from_environment();
    return instance;
}

Json UiConfig::to_dict() const {
    Json doc = Json::object();
    Json scenario = Json::object();
    scenario["curl"] = default_scenario.curl;
    scenario["assertions"] = default_scenario.assertions;
    scenario["hint"] = default_scenario.hint;
    doc["defaultScenario"] = scenario;
    doc["localDevApiKey"] = local_dev_api_key;
    Json keys = Json::object();
    // Pairs are copied in vector order and Json keeps insertion order, so the document lists
    // storage keys and operators in the order they are declared.
    for (const auto& [k, v] : storage_keys) keys[k] = v;
    doc["storageKeys"] = keys;
    Json ops = Json::object();
    for (const auto& [k, v] : assertion_operators) ops[k] = v;
    doc["assertionOperators"] = ops;
    doc["kubernetesDefaults"] = kubernetes_defaults;
    doc["runOptionsDefaults"] = run_options_defaults;
    return doc;
}

std::string ui_config_script(const UiConfig& ui) {
    // Compact JSON keeps the script on one line, and strings pass through the JSON writer's
    // escapes.
    return "window.VANTORIX_UI_CONFIG = " + compact_json(ui.to_dict()) + ";";
}

}  // namespace vantorix
