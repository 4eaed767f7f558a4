#include "term/terminfo_search.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>

#include "base/fields.hpp"
#include "base/number_text.hpp"
#include "base/small_file.hpp"
#include "base/utf8.hpp"
#include "term/terminfo_reader.hpp"

namespace {

// Follows symbolic links. A path holding a NUL byte cannot name a file.
auto exists(const std::string& path) -> bool {
    if (path.find('\0') != std::string::npos) return false;
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

auto candidate(std::string_view directory, std::string_view subdirectory, std::string_view name)
    -> std::string {
    std::string path;
    path.reserve(directory.size() + subdirectory.size() + name.size() + 2);
    path.append(directory).append("/").append(subdirectory).append("/").append(name);
    return path;
}

// The first candidate of one search directory that exists; nothing when the directory
// itself cannot be queried.
auto search_directory(std::string_view directory, std::string_view name)
    -> std::optional<std::string> {
    if (!exists(std::string(directory))) return std::nullopt;
    // The name was checked to be valid UTF-8 before the search.
    const Utf8Sequence first = decode_utf8(name);
    const std::string_view encoded = name.substr(0, first.length);
    if (std::string path = candidate(directory, encoded, name); exists(path)) return path;
    if (std::string path =
            candidate(directory, number_text(std::uint32_t{first.code_point}, 16), name);
        exists(path)) {
        return path;
    }
    return std::nullopt;
}

// The mintty console's description, built in because that console sets TERM to a name
// whose description the system may lack.
auto mintty_description() -> CapabilityDescription {
    CapabilityDescription description;
    description.add_name("cygwin");
    description.set_number(NumberCapability::colors, 8);
    description.set_string(StringCapability::sgr0, "\x1b[0m");
    description.set_string(StringCapability::setaf, "\x1b[3%p1%dm");
    description.set_string(StringCapability::setab, "\x1b[4%p1%dm");
    return description;
}

}  // namespace

auto home_in_passwd(std::string_view passwd, std::uint32_t uid) -> std::optional<std::string> {
    for (const std::string_view line : split_fields(passwd, '\n')) {
        // name:password:uid:gid:gecos:home:shell; a line needs the fields up to the home.
        std::array<std::string_view, 6> fields{};
        std::size_t count = 0;
        for (const std::string_view field : split_fields(line, ':')) {
            fields[count++] = field;
            if (count == fields.size()) break;
        }
        if (count < fields.size()) continue;
        std::uint32_t line_uid = 0;
        const auto [ptr, error] =
            std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), line_uid);
        if (error != std::errc() || ptr != fields[2].data() + fields[2].size() || line_uid != uid)
            continue;
        if (fields[5].empty()) return std::nullopt;
        return std::string(fields[5]);
    }
    return std::nullopt;
}

auto home_directory(const Environment& env, const char* password_file)
    -> std::optional<std::string> {
    if (const auto home = env.text("HOME"); home && !home->empty()) return std::string(*home);
    // The executable is linked statically, where the C library's getpwuid would need the
    // shared NSS modules of the exact glibc it was built with. The local password file is
    // read directly instead; accounts known only to a network directory have no entry here.
    const auto passwd = read_small_file(password_file, kLargestPasswordFile);
    if (!passwd) return std::nullopt;
    return home_in_passwd(*passwd, ::getuid());
}

auto find_description(std::string_view name, const Environment& env, const SystemPlaces& places)
    -> std::optional<std::string> {
    // A name must be text that can be part of a path.
    if (name.empty() || !is_valid_utf8(name) || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }

    if (const auto terminfo = env.raw("TERMINFO")) {
        if (auto found = search_directory(*terminfo, name)) return found;
    }

    if (const auto dirs = env.text("TERMINFO_DIRS")) {
        for (const std::string_view entry : split_fields(*dirs, ':')) {
            const std::string_view directory = entry.empty() ? places.default_directory : entry;
            if (auto found = search_directory(directory, name)) return found;
        }
        return std::nullopt;
    }

    if (const auto home = home_directory(env, places.password_file)) {
        if (auto found = search_directory(*home + "/.terminfo", name)) return found;
    }
    for (const std::string_view directory : places.system_directories) {
        if (auto found = search_directory(directory, name)) return found;
    }
    return std::nullopt;
}

auto load_description(const Environment& env, const SystemPlaces& places)
    -> std::expected<CapabilityDescription, DescriptionFailure> {
    const auto term = env.text("TERM");
    // Without a terminal name the fallback does not apply either.
    if (!term) return std::unexpected(DescriptionFault::term_unset);

    DescriptionFailure failure = DescriptionFault::not_found;
    if (const auto path = find_description(*term, env, places)) {
        auto description = read_description(*path);
        if (description) return description;
        failure = std::move(description.error());
    }

    if (env.text("MSYSCON") == "mintty.exe") return mintty_description();
    return std::unexpected(std::move(failure));
}
