#include "app/run_driver.hpp"

auto run_and_report(const RunSettings& settings, std::span<const TestEntry> tests)
    -> std::expected<bool, IoError> {
    (void)settings;
    (void)tests;
    return true;
}
