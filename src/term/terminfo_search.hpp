#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/environment.hpp"
#include "term/terminfo_reader.hpp"

// Finding and loading the terminal's capability description, from TERM, TERMINFO,
// TERMINFO_DIRS, HOME (or the password database) and MSYSCON.

// What the search reads of the machine on its own, beside the directories the environment
// names: the directory that an empty TERMINFO_DIRS entry stands for, the system directories
// searched after ~/.terminfo, and the password file that gives the home directory when HOME
// does not. Tests hand in directories of their own.
struct SystemPlaces {
    std::string_view default_directory;
    std::span<const std::string_view> system_directories;
    const char* password_file;
};

inline constexpr std::array<std::string_view, 4> kSystemDirectories{
    "/etc/terminfo",
    "/lib/terminfo",
    "/usr/share/terminfo",
    "/boot/system/data/terminfo",
};

inline constexpr SystemPlaces kSystemPlaces{"/usr/share/terminfo", kSystemDirectories,
                                            "/etc/passwd"};

// The current user's home directory: HOME when it is set and not empty, else the password
// file's entry for the real user id; nothing when neither gives one.
[[nodiscard]] auto home_directory(const Environment& env, const char* password_file)
    -> std::optional<std::string>;

// The home directory of `uid` in a password file's text (name:password:uid:gid:gecos:home:
// shell lines); none when the user has no entry or an empty home.
[[nodiscard]] auto home_in_passwd(std::string_view passwd, std::uint32_t uid)
    -> std::optional<std::string>;

// A password file is read up to this size; a larger one is taken as far as it was read.
inline constexpr std::size_t kLargestPasswordFile = 64U << 20;

// The path of the first candidate file for the terminal `name` that exists, whatever kind
// of file it is, or nothing. Directories are searched in order: TERMINFO; then either the
// entries of TERMINFO_DIRS (an empty entry meaning the default directory) or ~/.terminfo and
// the system directories. Each directory offers <dir>/<first character>/<name> and then
// <dir>/<first character's code point in hexadecimal>/<name>.
[[nodiscard]] auto find_description(std::string_view name, const Environment& env,
                                    const SystemPlaces& places = kSystemPlaces)
    -> std::optional<std::string>;

// The description of the terminal that TERM names. When it cannot be found or read, and
// MSYSCON is "mintty.exe", the built-in description of the mintty console ("cygwin") takes
// its place; without TERM there is never a description. Without the fallback, the failure
// is the search's (term_unset, not_found) or the reading's of the file that was found.
[[nodiscard]] auto load_description(const Environment& env,
                                    const SystemPlaces& places = kSystemPlaces)
    -> std::expected<CapabilityDescription, DescriptionFailure>;
