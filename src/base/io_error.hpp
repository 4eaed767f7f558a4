#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// The error value of every failed output, file or terminal operation.

enum class ErrorKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    ConnectionRefused,
    ConnectionReset,
    HostUnreachable,
    NetworkUnreachable,
    ConnectionAborted,
    NotConnected,
    AddrInUse,
    AddrNotAvailable,
    NetworkDown,
    BrokenPipe,
    AlreadyExists,
    WouldBlock,
    NotADirectory,
    IsADirectory,
    DirectoryNotEmpty,
    ReadOnlyFilesystem,
    FilesystemLoop,
    StaleNetworkFileHandle,
    InvalidInput,
    InvalidData,
    TimedOut,
    WriteZero,
    StorageFull,
    NotSeekable,
    QuotaExceeded,
    FileTooLarge,
    ResourceBusy,
    ExecutableFileBusy,
    Deadlock,
    CrossesDevices,
    TooManyLinks,
    InvalidFilename,
    ArgumentListTooLong,
    Interrupted,
    Unsupported,
    UnexpectedEof,
    OutOfMemory,
    InProgress,
    Other,
    Uncategorized,
};

// The kind's name as it is printed in debug descriptions ("BrokenPipe").
[[nodiscard]] auto kind_name(ErrorKind kind) -> std::string_view;

// Linux errno to kind; every number without its own kind is Uncategorized.
[[nodiscard]] auto kind_of_errno(int code) -> ErrorKind;

// Text that lives as long as the program: only a string literal converts to it, so an
// error can keep a view of its message without owning it.
class StaticText {
public:
    template <std::size_t N>
    consteval StaticText(const char (&text)[N]) : text_(text, N - 1) {}
    [[nodiscard]] constexpr auto view() const -> std::string_view { return text_; }

private:
    std::string_view text_;
};

class IoError {
public:
    // A failed system call, described by its errno.
    [[nodiscard]] static auto os(int code) -> IoError;
    // A kind with a fixed message of the program's own ("failed to write whole buffer").
    [[nodiscard]] static auto with_message(ErrorKind kind, StaticText message) -> IoError;
    // A kind wrapping an error text raised by the program (an expansion failure).
    [[nodiscard]] static auto custom(ErrorKind kind, std::string error) -> IoError;

    [[nodiscard]] auto kind() const -> ErrorKind { return kind_; }

    friend auto operator==(const IoError&, const IoError&) -> bool = default;

private:
    struct Os {
        int code;
        friend auto operator==(const Os&, const Os&) -> bool = default;
    };
    struct Message {
        std::string_view text;
        friend auto operator==(const Message&, const Message&) -> bool = default;
    };
    struct Custom {
        std::string error;
        friend auto operator==(const Custom&, const Custom&) -> bool = default;
    };

    IoError(ErrorKind kind, std::variant<Os, Message, Custom> repr)
        : kind_(kind), repr_(std::move(repr)) {}

    friend auto debug_description(const IoError& error) -> std::string;
    friend auto display(const IoError& error) -> std::string;

    ErrorKind kind_;
    std::variant<Os, Message, Custom> repr_;
};

// `Os { code: 32, kind: BrokenPipe, message: "Broken pipe" }`, `Error { .. }` or
// `Custom { .. }`: the text after "error: io error when listing tests: ".
[[nodiscard]] auto debug_description(const IoError& error) -> std::string;

// The user-facing form: "Broken pipe (os error 32)", or the fixed message.
[[nodiscard]] auto display(const IoError& error) -> std::string;

// The C library's text for an errno.
[[nodiscard]] auto os_error_text(int code) -> std::string;
