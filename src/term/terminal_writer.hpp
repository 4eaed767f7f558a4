#pragma once

#include <memory>

#include "base/destination.hpp"
#include "base/environment.hpp"
#include "term/terminfo_description.hpp"

// A destination on standard output that can colour text with the terminal's own
// capabilities; null when the terminal has no usable description.
[[nodiscard]] auto open_terminal_writer(const Environment& env) -> std::unique_ptr<Destination>;

// The terminal writer for a description already in hand.
[[nodiscard]] auto terminal_writer_for(CapabilityDescription description)
    -> std::unique_ptr<Destination>;
