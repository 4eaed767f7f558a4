#include "cli/derive_run_settings.hpp"

#include <utility>

#include "base/fatal.hpp"
#include "base/output.hpp"
#include "cli/grammar.hpp"
#include "cli/number.hpp"

namespace {

auto nightly_only(std::string_view name, std::string_view what) -> std::unexpected<std::string> {
    std::string message = "The \"";
    message.append(name).append("\" ").append(what);
    message.append(" is only accepted on the nightly compiler with -Z unstable-options");
    return std::unexpected(std::move(message));
}

auto with_value(std::string_view before, std::string_view value, std::string_view after)
    -> std::unexpected<std::string> {
    std::string message(before);
    message.append(value).append(after);
    return std::unexpected(std::move(message));
}

}  // namespace

// The checks run in a fixed order and the first failure decides; environment variables
// are read only by the check that needs them, so a failing check leaves every later
// variable unread and no warning written.
auto derive_run_settings(const OptionMatches& matches, const Environment& env)
    -> std::expected<RunSettings, std::string> {
    RunSettings settings;

    bool unstable = false;
    if (matches.is_present(option("Z"))) {
        if (!env.text(kUnstableVariable)) {
            return std::unexpected("the option `Z` is only accepted on the nightly compiler");
        }
        if (matches.value_of(option("Z")) != "unstable-options") {
            return std::unexpected("Unrecognized option to `Z`");
        }
        unstable = true;
    }

    settings.force_in_process = matches.is_present(option("force-run-in-process"));
    if (settings.force_in_process && !unstable) {
        return nightly_only("force-run-in-process", "flag");
    }
    settings.exclude_should_panic = matches.is_present(option("exclude-should-panic"));
    if (settings.exclude_should_panic && !unstable) {
        return nightly_only("exclude-should-panic", "flag");
    }
    settings.fail_fast = matches.is_present(option("fail-fast"));
    if (settings.fail_fast && !unstable) return nightly_only("fail-fast", "flag");

    const bool report_time = matches.is_present(option("report-time"));
    if (report_time && !unstable) return nightly_only("report-time", "flag");
    const bool ensure_time = matches.is_present(option("ensure-time"));
    if (ensure_time && !unstable) return nightly_only("ensure-time", "flag");
    if (report_time || ensure_time) {
        TimeLimits limits;
        limits.fail_on_excess = ensure_time;
        limits.unit_limits = time_limit_from(env, kUnitTimeVariable, limits.unit_limits);
        limits.integration_limits =
            time_limit_from(env, kIntegrationTimeVariable, limits.integration_limits);
        limits.documentation_limits =
            time_limit_from(env, kDocTimeVariable, limits.documentation_limits);
        settings.time_limits = limits;
    }

    if (matches.is_present(option("shuffle"))) {
        if (!unstable) return nightly_only("shuffle", "flag");
        settings.shuffle = true;
    } else if (unstable) {
        settings.shuffle = switch_is_on(env, kShuffleVariable);
    }

    if (const auto seed_option = matches.value_of(option("shuffle-seed"))) {
        if (!unstable) return nightly_only("shuffle-seed", "option");
        const auto seed = parse_number(*seed_option);
        if (!seed)
            return with_value("argument for --shuffle-seed must be a number (error: ", seed.error(),
                              ")");
        settings.given_seed = *seed;
    } else if (unstable) {
        if (const auto seed_text = env.text(kShuffleSeedVariable)) {
            const auto seed = parse_number(*seed_text);
            if (!seed) {
                std::string message(kShuffleSeedVariable);
                message.append(" is `").append(*seed_text).append("`, should be a number.");
                fatal(message);
            }
            settings.given_seed = *seed;
        }
    }

    const bool include_ignored = matches.is_present(option("include-ignored"));
    const bool quiet = matches.is_present(option("quiet"));
    settings.exact_match = matches.is_present(option("exact"));
    settings.list_only = matches.is_present(option("list"));
    const auto skips = matches.values_of(option("skip"));
    settings.skip_filters.assign(skips.begin(), skips.end());
    settings.select_benchmarks = matches.is_present(option("bench"));
    if (settings.select_benchmarks) settings.select_tests = matches.is_present(option("test"));

    const auto log_file = matches.value_of(option("logfile"));
    if (log_file) settings.log_file = std::string(*log_file);

    const bool only_ignored = matches.is_present(option("ignored"));
    if (include_ignored && only_ignored) {
        return std::unexpected(
            "the options --include-ignored and --ignored are mutually exclusive");
    }
    if (include_ignored) settings.ignored_selection = IgnoredSelection::include_ignored;
    if (only_ignored) settings.ignored_selection = IgnoredSelection::only_ignored;

    const auto filters = matches.free_arguments();
    settings.filters.assign(filters.begin(), filters.end());

    if (matches.is_present(option("nocapture")) || matches.is_present(option("no-capture"))) {
        settings.capture_off = true;
    } else {
        settings.capture_off = switch_is_on(env, kCaptureVariable);
    }

    if (const auto threads_text = matches.value_of(option("test-threads"))) {
        const auto threads = parse_number(*threads_text);
        if (!threads) {
            return with_value(
                "argument for --test-threads must be a number > 0 (error: ", threads.error(), ")");
        }
        if (*threads == 0) return std::unexpected("argument for --test-threads must not be 0");
        settings.thread_count = *threads;
    }

    if (const auto color = matches.value_of(option("color"))) {
        if (*color == "auto") {
            settings.color_choice = ColorChoice::auto_;
        } else if (*color == "always") {
            settings.color_choice = ColorChoice::always;
        } else if (*color == "never") {
            settings.color_choice = ColorChoice::never;
        } else {
            return with_value("argument for --color must be auto, always, or never (was ", *color,
                              ")");
        }
    }

    if (quiet) settings.report_format = ReportFormat::terse;
    if (const auto format = matches.value_of(option("format"))) {
        if (*format == "pretty") {
            settings.report_format = ReportFormat::pretty;
        } else if (*format == "terse") {
            settings.report_format = ReportFormat::terse;
        } else if (*format == "json") {
            if (!unstable) return nightly_only("json", "format");
            settings.report_format = ReportFormat::json;
        } else if (*format == "junit") {
            if (!unstable) return nightly_only("junit", "format");
            settings.report_format = ReportFormat::junit;
        } else {
            return with_value("argument for --format must be pretty, terse, json or junit (was ",
                              *format, ")");
        }
    }

    settings.show_output = matches.is_present(option("show-output"));

    if (log_file) {
        // Only a warning: a failure to write it must not fail the run.
        (void)write_stderr("warning: `--logfile` is deprecated");
    }
    return settings;
}
