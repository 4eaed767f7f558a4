/*
 * Implements a standard-output destination that can colour text, on top of a loaded terminal
 * description. Writes and flushes go straight to standard output. set_foreground and
 * reset_attributes pick the description's capability strings, expand them through
 * expand_capability with fresh variables and write the result like any other bytes. The colour
 * count is worked out once, at construction, and bounds every colour request; open_terminal_writer
 * loads the description from the environment and gives null when that fails.
 */
#include "term/terminal_writer.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "base/output.hpp"
#include "term/expand.hpp"
#include "term/terminfo_search.hpp"

namespace {

// A destination that writes to standard output, like the plain one, and can also change the
// foreground colour and reset attributes with the terminal's own capability strings.
class TerminalWriter final : public Destination {
public:
    // description_ is declared before colour_count_, so it has already been moved in when
    // count_colours reads it; swapping the two fields would make it read a moved-from description.
    explicit TerminalWriter(CapabilityDescription description)
        : description_(std::move(description)), colour_count_(count_colours(description_)) {}

    auto write_all(std::string_view bytes) -> std::expected<void, IoError> override {
        return write_stdout(bytes);
    }
    auto flush() -> std::expected<void, IoError> override { return flush_stdout(); }
    // True even when the colour count is 0; set_foreground then reports false for every colour.
    auto has_colours() const -> bool override { return true; }

    auto set_foreground(unsigned colour) -> std::expected<bool, IoError> override {
        // A terminal of 8 colours shows the bright ones as their plain counterparts.
        if (colour >= colour_count_ && colour >= 8 && colour <= 15) colour -= 8;
        // A colour that cannot be shown gives false, not an error; only a failed expansion or a
        // failed write is an error.
        if (colour_count_ <= colour) return false;
        const auto setaf = description_.string(StringCapability::setaf);
        if (!setaf) return false;
        const std::array<std::int32_t, 1> params{static_cast<std::int32_t>(colour)};
        if (auto written = expand_and_write(*setaf, params); !written) {
            return std::unexpected(written.error());
        }
        return true;
    }

    auto reset_attributes() -> std::expected<bool, IoError> override {
        for (const StringCapability capability :
             {StringCapability::sgr0, StringCapability::sgr, StringCapability::op}) {
            const auto reset = description_.string(capability);
            if (!reset) continue;
            if (auto written = expand_and_write(*reset, {}); !written) {
                return std::unexpected(written.error());
            }
            return true;
        }
        return false;
    }

private:
    // Colour needs both setaf and setab; a terminal without them counts as having none.
    static auto count_colours(const CapabilityDescription& description) -> std::uint32_t {
        if (!description.string(StringCapability::setaf) ||
            !description.string(StringCapability::setab)) {
            return 0;
        }
        return description.number(NumberCapability::colors).value_or(0);
    }

    auto expand_and_write(std::string_view capability, std::span<const std::int32_t> params)
        -> std::expected<void, IoError> {
        Variables fresh;
        auto bytes = expand_capability(capability, params, fresh);
        // An expansion error becomes an InvalidData IoError carrying the expansion's message, and
        // nothing is written.
        if (!bytes)
            return std::unexpected(
                IoError::custom(ErrorKind::InvalidData, std::move(bytes.error())));
        return write_all(*bytes);
    }

    CapabilityDescription description_;
    std::uint32_t colour_count_;
};

}  // namespace

auto open_terminal_writer(const Environment& env) -> std::unique_ptr<Destination> {
    auto description = load_description(env);
    if (!description) return nullptr;
    return terminal_writer_for(std::move(*description));
}

auto terminal_writer_for(CapabilityDescription description) -> std::unique_ptr<Destination> {
    return std::make_unique<TerminalWriter>(std::move(description));
}
