#include "app/harness_main.hpp"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/listing.hpp"
#include "app/platform.hpp"
#include "app/run_driver.hpp"
#include "base/debug_text.hpp"
#include "base/fatal.hpp"
#include "base/number_text.hpp"
#include "base/print.hpp"
#include "base/utf8.hpp"
#include "cli/command_line.hpp"
#include "cli/derive_run_settings.hpp"

namespace {

// Views of the process's own argument strings, which stay in place until exit: nothing is
// copied, so an argument costs little more than its UTF-8 check.
auto collect_arguments(int argc, char** argv) -> std::vector<std::string_view> {
    std::vector<std::string_view> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (!is_valid_utf8(arg)) {
            fatal("argument conversion unexpectedly gave an error: " + debug_text(arg));
        }
        args.push_back(arg);
    }
    return args;
}

auto report_io_error(const IoError& error) -> int {
    print_stderr("error: io error when listing tests: " + debug_description(error) + "\n");
    return 101;
}

}  // namespace

auto harness_main(int argc, char** argv, std::vector<TestEntry> registry, const Platform& platform)
    -> int {
    // Every fatal report from here on takes the backtrace setting from the platform's
    // environment, reading it at the first fatal error, not now.
    const FatalReportScope fatal_reports(platform.environment());
    const std::vector<std::string_view> args = collect_arguments(argc, argv);

    auto outcome = parse_command_line(args, platform.environment());
    if (!outcome) {
        print_stderr("error: " + outcome.error() + "\n");
        return 101;
    }
    if (std::holds_alternative<HelpShown>(*outcome)) return 0;
    RunSettings& settings = std::get<RunSettings>(*outcome);

    // The registry copy, in name order; two entries of one name are refused before anything
    // runs or is listed.
    std::vector<TestEntry> tests = std::move(registry);
    sort_by_name(tests);
    if (const auto twins = first_duplicate(tests)) {
        auto [first, second] = *twins;
        // Named in the order they stand in the sources.
        if (std::pair(second->file, second->line) < std::pair(first->file, first->line)) {
            std::swap(first, second);
        }
        print_stderr("error: two tests are named \"" + std::string(first->name) +
                     "\": " + std::string(first->file) + ":" + decimal(first->line) + " and " +
                     std::string(second->file) + ":" + decimal(second->line) + "\n");
        return 101;
    }

    // A build system's test runner speaks to a run of tests only: the program without tests,
    // and every listing, read none of its variables and write none of its files.
    if (!settings.list_only && !tests.empty()) {
        auto protocol = derive_test_protocol(platform.environment());
        if (!protocol) {
            print_stderr("error: " + protocol.error() + "\n");
            return 101;
        }
        settings.protocol = *protocol;
        if (settings.protocol.test_only) settings.filters = {*settings.protocol.test_only};
    }

    if (settings.list_only) {
        if (auto listed = list_tests(settings, tests, platform); !listed)
            return report_io_error(listed.error());
        return 0;
    }
    auto ran = run_and_report(settings, tests, platform);
    if (!ran) return report_io_error(ran.error());
    return *ran ? 0 : 101;
}
