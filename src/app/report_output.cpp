/*
 * Picks the report's destination, preferring a terminal the platform opens, and opens the optional
 * log file.
 */
#include "app/report_output.hpp"

#include <utility>

#include "base/log_file.hpp"

auto choose_destination(const Platform& platform) -> ChosenDestination {
    if (auto terminal = platform.open_terminal()) {
        return {std::move(terminal), DestinationKind::terminal};
    }
    return {std::make_unique<PlainDestination>(), DestinationKind::plain};
}

auto open_settings_log_file(const RunSettings& settings) -> std::expected<UniqueFd, IoError> {
    // No log option is success with an empty owner, not an error.
    if (!settings.log_file) return UniqueFd();
    return open_log_file(*settings.log_file);
}
