/*
 * Opens a run's log file for writing through open_file, creating and truncating it.
 */
#include "base/log_file.hpp"

#include <fcntl.h>

#include <string>

auto open_log_file(std::string_view path) -> std::expected<UniqueFd, IoError> {
    return open_file(std::string(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
}
