#include "app/report_output.hpp"

#include <utility>

auto choose_destination(const Platform& platform) -> ChosenDestination {
    if (auto terminal = platform.open_terminal()) {
        return {std::move(terminal), DestinationKind::terminal};
    }
    return {std::make_unique<PlainDestination>(), DestinationKind::plain};
}

auto open_settings_log_file(const RunSettings& settings)
    -> std::expected<std::optional<FileHandle>, IoError> {
    if (!settings.log_file) return std::nullopt;
    auto log = open_log_file(*settings.log_file);
    if (!log) return std::unexpected(log.error());
    return std::optional<FileHandle>(std::move(*log));
}
