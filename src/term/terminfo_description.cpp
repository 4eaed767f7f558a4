/*
 * Implements CapabilityDescription's lookups and setters by name, and the shared storage of string
 * values. Each call by name first maps the name to its standard position, then uses the same
 * arrays as the members that take a position. String values are appended to table_, each followed
 * by a 0 byte, and strings_ records their offsets.
 */
#include "term/terminfo_description.hpp"

auto CapabilityDescription::boolean(std::string_view name) const -> bool {
    const auto position = boolean_position(name);
    // An unknown name reads as false, just like a known boolean that is not set.
    return position && booleans_[*position];
}

auto CapabilityDescription::number(std::string_view name) const -> std::optional<std::uint32_t> {
    const auto position = number_position(name);
    // An unknown name and an absent number both give nullopt, so the caller cannot tell the two
    // apart.
    if (!position) return std::nullopt;
    return numbers_[*position];
}

auto CapabilityDescription::string(std::string_view name) const -> std::optional<std::string_view> {
    const auto position = string_position(name);
    if (!position) return std::nullopt;
    return string_at(*position);
}

auto CapabilityDescription::string_at(std::size_t position) const
    -> std::optional<std::string_view> {
    const std::uint32_t offset = strings_[position];
    if (offset == kAbsentString) return std::nullopt;
    if (offset == kEmptyString) return std::string_view();
    // Any other offset indexes table_, and the value runs up to the next 0 byte, which
    // set_string_at always appends.
    const std::string_view rest = std::string_view(table_).substr(offset);
    return rest.substr(0, rest.find('\0'));
}

auto CapabilityDescription::set_boolean(std::string_view name) -> bool {
    const auto position = boolean_position(name);
    if (!position) return false;
    booleans_.set(*position);
    return true;
}

auto CapabilityDescription::set_number(std::string_view name, std::uint32_t value) -> bool {
    const auto position = number_position(name);
    if (!position) return false;
    numbers_[*position] = value;
    return true;
}

auto CapabilityDescription::set_string(std::string_view name, std::string_view value) -> bool {
    const auto position = string_position(name);
    if (!position) return false;
    set_string_at(*position, value);
    return true;
}

void CapabilityDescription::set_string_at(std::size_t position, std::string_view value) {
    // Setting a string again only moves its offset; the old bytes stay in table_, so the table
    // grows with every set.
    strings_[position] = static_cast<std::uint32_t>(table_.size());
    table_.append(value).push_back('\0');
}
