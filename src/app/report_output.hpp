#pragma once

#include <expected>
#include <memory>

#include "app/platform.hpp"
#include "base/destination.hpp"
#include "base/io_error.hpp"
#include "base/unique_fd.hpp"
#include "model/run_settings.hpp"

// What a run and a listing set up alike before their writer writes: where the report goes,
// and the log file.

enum class DestinationKind { terminal, plain };

struct ChosenDestination {
    std::unique_ptr<Destination> destination;
    DestinationKind kind;
};

// The terminal writer when the terminal has a usable description, else the plain
// destination. The description is looked up every time, whatever the format and colour.
[[nodiscard]] auto choose_destination(const Platform& platform) -> ChosenDestination;

// The log file that `--logfile` names, created or truncated; an empty owner without the
// option.
[[nodiscard]] auto open_settings_log_file(const RunSettings& settings)
    -> std::expected<UniqueFd, IoError>;
