#include "report/listing.hpp"

auto list_tests(const RunSettings& settings, std::span<const TestEntry> tests)
    -> std::expected<void, IoError> {
    (void)settings;
    (void)tests;
    return {};
}
