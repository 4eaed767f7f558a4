#include "term/terminfo_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "base/eintr.hpp"
#include "base/io_error.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"

namespace {

constexpr std::uint16_t kLegacyMagic = 0432;
constexpr std::uint16_t kExtendedMagic = 01036;

// In the offsets section, and as a legacy number, these two values are not values.
constexpr std::uint16_t kAbsentOffset = 0xFFFF;
constexpr std::uint16_t kEmptyOffset = 0xFFFE;

// What reading a section that the file does not hold in full amounts to: the file ran out
// before the bytes a read had to fill.
constexpr std::string_view kShortRead = "failed to fill whole buffer";

template <typename T>
auto read_le(const char* bytes) -> T {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
    return value;
}

auto read_le16(const char* bytes) -> std::uint16_t {
    return read_le<std::uint16_t>(bytes);
}
auto read_le32(const char* bytes) -> std::uint32_t {
    return read_le<std::uint32_t>(bytes);
}

// Walks the bytes of a file front to back; nothing is taken past the end of what is there.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : rest_(bytes) {}

    // Exactly `count` bytes, or nothing when fewer remain.
    auto take(std::size_t count) -> std::optional<std::string_view> {
        if (rest_.size() < count) return std::nullopt;
        return take_up_to(count);
    }

    // Up to `count` bytes: fewer when the input ends first.
    auto take_up_to(std::size_t count) -> std::string_view {
        const std::string_view taken = rest_.substr(0, count);
        rest_.remove_prefix(taken.size());
        return taken;
    }

    auto byte() -> std::optional<std::uint8_t> {
        const auto taken = take(1);
        if (!taken) return std::nullopt;
        return static_cast<std::uint8_t>((*taken)[0]);
    }

    auto le16() -> std::optional<std::uint16_t> {
        const auto taken = take(2);
        if (!taken) return std::nullopt;
        return read_le16(taken->data());
    }

private:
    std::string_view rest_;
};

auto octal(std::uint16_t value) -> std::string {
    char buffer[8];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 8);
    return std::string(buffer, result.ptr);
}

auto failure(std::string_view text) -> std::unexpected<std::string> {
    return std::unexpected(std::string(text));
}

auto os_failure(int code) -> std::unexpected<std::string> {
    return std::unexpected(display(IoError::os(code)));
}

}  // namespace

// Reads the sections in file order, as ncurses' read_entry does: header, names, booleans,
// numbers, string offsets and string table. Each section's rules are checked as it is read,
// so the first fault in file order decides the failure.
class DescriptionParser {
public:
    explicit DescriptionParser(std::string_view bytes) : cursor_(bytes) {}

    auto parse() -> std::expected<CapabilityDescription, std::string> {
        if (auto done = read_header(); !done) return std::unexpected(std::move(done.error()));
        if (auto done = read_names(); !done) return std::unexpected(std::move(done.error()));
        if (auto done = read_booleans(); !done) return std::unexpected(std::move(done.error()));
        if (auto done = read_numbers(); !done) return std::unexpected(std::move(done.error()));
        if (auto done = read_strings(); !done) return std::unexpected(std::move(done.error()));
        return std::move(description_);
    }

private:
    using Step = std::expected<void, std::string>;

    auto read_header() -> Step {
        const auto magic = cursor_.le16();
        if (!magic) return failure(kShortRead);
        if (*magic != kLegacyMagic && *magic != kExtendedMagic) {
            return failure("invalid magic number, found " + octal(*magic));
        }
        number_width_ = *magic == kLegacyMagic ? 2 : 4;

        // Each field is checked as soon as it is read: a bad field fails even when the
        // fields after it are missing.
        std::array<std::size_t*, 5> fields{&names_size_, &boolean_count_, &number_count_,
                                           &string_count_, &table_size_};
        for (std::size_t* field : fields) {
            const auto raw = cursor_.le16();
            if (!raw) return failure(kShortRead);
            const auto value = static_cast<std::int16_t>(*raw);
            if (value < -1) {
                return failure("incompatible file: length fields must be  >= -1");
            }
            *field = value == -1 ? 0 : static_cast<std::size_t>(value);
        }

        if (names_size_ == 0) {
            return failure("incompatible file: names field must be at least 1 byte wide");
        }
        if (boolean_count_ > kBooleanCount) {
            return failure("incompatible file: more booleans than expected");
        }
        if (number_count_ > kNumberCount) {
            return failure("incompatible file: more numbers than expected");
        }
        if (string_count_ > kStringCount) {
            return failure("incompatible file: more string offsets than expected");
        }
        return {};
    }

    auto read_names() -> Step {
        const std::string_view text = cursor_.take_up_to(names_size_ - 1);
        if (!is_valid_utf8(text)) return failure("input not utf-8");
        std::size_t start = 0;
        while (true) {
            const std::size_t bar = text.find('|', start);
            description_.add_name(std::string(text.substr(start, bar - start)));
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }

        const auto terminator = cursor_.byte();
        if (!terminator) return failure("end of file");
        if (*terminator != 0) {
            return failure("incompatible file: missing null terminator for names section");
        }
        return {};
    }

    auto read_booleans() -> Step {
        const auto bytes = cursor_.take(boolean_count_);
        if (!bytes) return failure(kShortRead);
        for (std::size_t i = 0; i < bytes->size(); ++i) {
            // Only 1 sets a boolean; the compiler writes 0 for an absent one and 0xFE for a
            // cancelled one.
            if ((*bytes)[i] == 1) description_.booleans_.set(i);
        }

        // The numbers start at an even offset from the start of the names.
        if ((names_size_ + boolean_count_) % 2 != 0 && !cursor_.byte()) {
            return failure("end of file");
        }
        return {};
    }

    auto read_numbers() -> Step {
        const auto bytes = cursor_.take(number_count_ * number_width_);
        if (!bytes) return failure(kShortRead);
        for (std::size_t i = 0; i < number_count_; ++i) {
            const char* at = bytes->data() + i * number_width_;
            // A value with all bits set is absent; any other value, even one that ncurses
            // would take as negative, is kept as the unsigned number it spells.
            if (number_width_ == 2) {
                const std::uint16_t value = read_le16(at);
                if (value != 0xFFFF) description_.numbers_[i] = value;
            } else {
                const std::uint32_t value = read_le32(at);
                if (value != 0xFFFF'FFFF) description_.numbers_[i] = value;
            }
        }
        return {};
    }

    auto read_strings() -> Step {
        if (string_count_ == 0) return {};
        const auto offsets = cursor_.take(string_count_ * 2);
        if (!offsets) return failure(kShortRead);
        // A short table is no fault as long as no string lies in it.
        const std::string_view table = cursor_.take_up_to(table_size_);
        description_.table_.assign(table);
        // A string has its terminator exactly when it starts at or before the last 0 byte of
        // a table read in full; the offsets of most strings pass that one test.
        const std::size_t last_nul = table.rfind('\0');
        const bool has_strings = table.size() == table_size_ && last_nul != std::string_view::npos;

        for (std::size_t i = 0; i < string_count_; ++i) {
            const std::uint16_t offset = read_le16(offsets->data() + i * 2);
            if (has_strings && offset <= last_nul) {
                description_.strings_[i] = offset;
                continue;
            }
            if (offset == kAbsentOffset) continue;
            if (offset == kEmptyOffset) {
                description_.strings_[i] = CapabilityDescription::kEmptyString;
                continue;
            }
            if (offset > table_size_) {
                return failure("invalid file: string offset beyond the string table");
            }
            if (table.size() < table_size_) return failure(kShortRead);
            return failure("invalid file: missing NUL in string_table");
        }
        return {};
    }

    Cursor cursor_;
    CapabilityDescription description_;
    std::size_t number_width_ = 2;
    std::size_t names_size_ = 0;
    std::size_t boolean_count_ = 0;
    std::size_t number_count_ = 0;
    std::size_t string_count_ = 0;
    std::size_t table_size_ = 0;
};

auto parse_description(std::string_view bytes)
    -> std::expected<CapabilityDescription, std::string> {
    return DescriptionParser(bytes).parse();
}

auto read_description(const std::string& path)
    -> std::expected<CapabilityDescription, std::string> {
    if (path.find('\0') != std::string::npos) {
        return failure("file name contained an unexpected NUL byte");
    }

    // O_NONBLOCK keeps the open itself from waiting (a FIFO without a writer, a serial
    // line), O_NOCTTY keeps a terminal from becoming the controlling one; neither matters
    // for the regular file that is all this goes on to read.
    const int raw_fd = retry_on_eintr(
        [&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (raw_fd < 0) return os_failure(errno);
    const UniqueFd file(raw_fd);

    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return os_failure(errno);
    if (S_ISDIR(status.st_mode)) return os_failure(EISDIR);
    // A FIFO, a terminal or a device could block a read or never end; a description is
    // only ever a regular file.
    if (!S_ISREG(status.st_mode)) return failure("not a regular file");

    // One buffer as large as the standard sections can be; bytes past it are never
    // looked at, so a file that claims or holds more costs no more.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kLargestDescriptionFile);
    std::size_t filled = 0;
    while (filled < kLargestDescriptionFile) {
        const ssize_t got = retry_on_eintr([&] {
            return ::read(file.get(), buffer.get() + filled, kLargestDescriptionFile - filled);
        });
        if (got < 0) return os_failure(errno);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return parse_description(std::string_view(buffer.get(), filled));
}
