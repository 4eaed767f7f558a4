#include "cli/grammar.hpp"

#include "base/fill.hpp"
#include "base/utf8.hpp"

namespace {

// Each names the option as the user wrote it, without dashes or attached value, except the
// repetition, which names the entry by its main name.
constexpr std::string_view kUnrecognized = "Unrecognized option: '{}'";
constexpr std::string_view kMissingArgument = "Argument to option '{}' missing";
constexpr std::string_view kUnexpectedArgument = "Option '{}' does not take an argument";
constexpr std::string_view kRepeated = "Option '{}' given more than once";

auto unrecognized(std::string_view name) -> std::string {
    return fill(kUnrecognized, {name});
}

auto missing_argument(std::string_view name) -> std::string {
    return fill(kMissingArgument, {name});
}

auto unexpected_argument(std::string_view name) -> std::string {
    return fill(kUnexpectedArgument, {name});
}

}  // namespace

auto match_options(std::span<const std::string_view> args)
    -> std::expected<OptionMatches, std::string> {
    OptionMatches matches;
    auto& entries = matches.entries_;
    // Every option that takes a value takes the next argument when it has none attached,
    // whatever that argument looks like; this is the one place that consumes it.
    std::size_t next = 0;
    auto take_next = [&]() -> std::optional<std::string_view> {
        if (next >= args.size()) return std::nullopt;
        return std::string_view(args[next++]);
    };

    while (next < args.size()) {
        const std::string_view arg = args[next++];
        if (arg.size() < 2 || arg.front() != '-') {
            matches.free_arguments_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            while (next < args.size()) matches.free_arguments_.emplace_back(args[next++]);
            break;
        }

        if (arg[1] == '-') {
            const std::string_view body = arg.substr(2);
            const std::size_t equals = body.find('=');
            const std::string_view name = body.substr(0, equals);
            const auto index = find_option(name);
            if (!index) return std::unexpected(unrecognized(name));
            auto& found = entries[*index];
            if (kOptionTable[*index].arg == ArgKind::none) {
                if (equals != std::string_view::npos) {
                    return std::unexpected(unexpected_argument(name));
                }
                ++found.count;
                continue;
            }
            std::optional<std::string_view> value;
            if (equals != std::string_view::npos) {
                value = body.substr(equals + 1);
            } else {
                value = take_next();
            }
            if (!value) return std::unexpected(missing_argument(name));
            ++found.count;
            found.values.push_back(*value);
            continue;
        }

        // A single dash always starts a cluster of short options, never a long option.
        std::string_view cluster = arg.substr(1);
        while (!cluster.empty()) {
            // Arguments arrive as valid UTF-8, so a cluster character is reported whole.
            const std::string_view name = cluster.substr(0, decode_utf8(cluster).length);
            cluster.remove_prefix(name.size());
            const auto index = find_short_option(name);
            if (!index) return std::unexpected(unrecognized(name));
            auto& found = entries[*index];
            if (kOptionTable[*index].arg == ArgKind::none) {
                ++found.count;
                continue;
            }
            // The option's value ends the cluster: the rest of the argument, or the next one.
            std::optional<std::string_view> value = cluster;
            if (cluster.empty()) value = take_next();
            if (!value) return std::unexpected(missing_argument(name));
            ++found.count;
            found.values.push_back(*value);
            break;
        }
    }
    return matches;
}

auto check_repeated_options(const OptionMatches& matches) -> std::expected<void, std::string> {
    for (const OptionId id : kOptionIds) {
        const OptionSpec& spec = kOptionTable[id.index()];
        if (spec.occurrence == Occurrence::at_most_once && matches.occurrence_count(id) > 1) {
            return std::unexpected(fill(kRepeated, {main_name(spec)}));
        }
    }
    return {};
}
