#include "term/terminfo_reader.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "base/fields.hpp"
#include "base/small_file.hpp"
#include "base/utf8.hpp"

namespace {

constexpr std::uint16_t kLegacyMagic = 0432;
constexpr std::uint16_t kExtendedMagic = 01036;

// In the offsets section, and as a legacy number, these two values are not values.
constexpr std::uint16_t kAbsentOffset = 0xFFFF;
constexpr std::uint16_t kEmptyOffset = 0xFFFE;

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

auto failure(DescriptionFault fault) -> std::unexpected<DescriptionFault> {
    return std::unexpected(fault);
}

}  // namespace

// Reads the sections in file order, as ncurses' read_entry does: header, names, booleans,
// numbers, string offsets and string table. Each section's rules are checked as it is read,
// so the first fault in file order decides the failure.
class DescriptionParser {
public:
    explicit DescriptionParser(std::string_view bytes) : cursor_(bytes) {}

    auto parse() -> std::expected<CapabilityDescription, DescriptionFault> {
        if (auto done = read_header(); !done) return std::unexpected(std::move(done.error()));
        if (auto done = read_names(); !done) return std::unexpected(std::move(done.error()));
        if (auto done = read_booleans(); !done) return std::unexpected(std::move(done.error()));
        if (auto done = read_numbers(); !done) return std::unexpected(std::move(done.error()));
        if (auto done = read_strings(); !done) return std::unexpected(std::move(done.error()));
        return std::move(description_);
    }

private:
    using Step = std::expected<void, DescriptionFault>;

    auto read_header() -> Step {
        const auto magic = cursor_.le16();
        if (!magic) return failure(DescriptionFault::truncated);
        if (*magic != kLegacyMagic && *magic != kExtendedMagic) {
            return failure(DescriptionFault::bad_magic);
        }
        number_width_ = *magic == kLegacyMagic ? 2 : 4;

        // Each field is checked as soon as it is read: a bad field fails even when the
        // fields after it are missing.
        std::array<std::size_t*, 5> fields{&names_size_, &boolean_count_, &number_count_,
                                           &string_count_, &table_size_};
        for (std::size_t* field : fields) {
            const auto raw = cursor_.le16();
            if (!raw) return failure(DescriptionFault::truncated);
            const auto value = static_cast<std::int16_t>(*raw);
            if (value < -1) {
                return failure(DescriptionFault::negative_length);
            }
            *field = value == -1 ? 0 : static_cast<std::size_t>(value);
        }

        if (names_size_ == 0) {
            return failure(DescriptionFault::empty_names);
        }
        if (boolean_count_ > kBooleanCount) {
            return failure(DescriptionFault::too_many_booleans);
        }
        if (number_count_ > kNumberCount) {
            return failure(DescriptionFault::too_many_numbers);
        }
        if (string_count_ > kStringCount) {
            return failure(DescriptionFault::too_many_strings);
        }
        return {};
    }

    auto read_names() -> Step {
        const std::string_view text = cursor_.take_up_to(names_size_ - 1);
        if (!is_valid_utf8(text)) return failure(DescriptionFault::names_not_utf8);
        for (const std::string_view name : split_fields(text, '|')) {
            description_.add_name(std::string(name));
        }

        const auto terminator = cursor_.byte();
        if (!terminator) return failure(DescriptionFault::truncated);
        if (*terminator != 0) {
            return failure(DescriptionFault::names_unterminated);
        }
        return {};
    }

    auto read_booleans() -> Step {
        const auto bytes = cursor_.take(boolean_count_);
        if (!bytes) return failure(DescriptionFault::truncated);
        for (std::size_t i = 0; i < bytes->size(); ++i) {
            // Only 1 sets a boolean; the compiler writes 0 for an absent one and 0xFE for a
            // cancelled one.
            if ((*bytes)[i] == 1) description_.booleans_.set(i);
        }

        // The numbers start at an even offset from the start of the names.
        if ((names_size_ + boolean_count_) % 2 != 0 && !cursor_.byte()) {
            return failure(DescriptionFault::truncated);
        }
        return {};
    }

    auto read_numbers() -> Step {
        const auto bytes = cursor_.take(number_count_ * number_width_);
        if (!bytes) return failure(DescriptionFault::truncated);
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
        if (!offsets) return failure(DescriptionFault::truncated);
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
                return failure(DescriptionFault::offset_beyond_table);
            }
            if (table.size() < table_size_) return failure(DescriptionFault::truncated);
            return failure(DescriptionFault::missing_nul);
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
    -> std::expected<CapabilityDescription, DescriptionFault> {
    return DescriptionParser(bytes).parse();
}

auto read_description(const std::string& path)
    -> std::expected<CapabilityDescription, DescriptionFailure> {
    if (path.find('\0') != std::string::npos) {
        return std::unexpected(IoError::with_message(ErrorKind::InvalidInput,
                                                     "file name contained an unexpected NUL byte"));
    }
    // As much as the standard sections can fill; bytes past it are never looked at, so a
    // file that claims or holds more costs no more.
    auto bytes = read_small_file(path.c_str(), kLargestDescriptionFile, FileKind::regular);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto description = parse_description(*bytes);
    if (!description) return std::unexpected(description.error());
    return std::move(*description);
}
