/*
 * Builds and prints the error values of failed I/O. A failed system call becomes an Os error whose
 * kind kind_of_errno derives from the errno, while with_message and custom take the kind from the
 * caller and keep a borrowed literal or an owned text. kind_name reads kKindNames by the kind's
 * numeric value, so the table must list names in the same order as the enum. debug_description and
 * display read the representation back; for Os errors both ask os_error_text for the C library's
 * wording at print time, so only the number is stored.
 */
#include "base/io_error.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/debug_text.hpp"
#include "base/number_text.hpp"

namespace {

// Indexed by ErrorKind; spelled as printed.
// clang-format off
constexpr std::array<std::string_view, 42> kKindNames{{
    "NotFound",         "PermissionDenied",
    "ConnectionRefused", "ConnectionReset",
    "HostUnreachable",  "NetworkUnreachable",
    "ConnectionAborted", "NotConnected",
    "AddrInUse",        "AddrNotAvailable",
    "NetworkDown",      "BrokenPipe",
    "AlreadyExists",    "WouldBlock",
    "NotADirectory",    "IsADirectory",
    "DirectoryNotEmpty", "ReadOnlyFilesystem",
    "FilesystemLoop",   "StaleNetworkFileHandle",
    "InvalidInput",     "InvalidData",
    "TimedOut",         "WriteZero",
    "StorageFull",      "NotSeekable",
    "QuotaExceeded",    "FileTooLarge",
    "ResourceBusy",     "ExecutableFileBusy",
    "Deadlock",         "CrossesDevices",
    "TooManyLinks",     "InvalidFilename",
    "ArgumentListTooLong", "Interrupted",
    "Unsupported",      "UnexpectedEof",
    "OutOfMemory",      "InProgress",
    "Other",            "Uncategorized",
}};
// clang-format on
static_assert(kKindNames.size() == static_cast<std::size_t>(ErrorKind::Uncategorized) + 1);

}  // namespace

// The static_assert checks only the count, so a kind inserted or reordered in the enum without the
// same change here still compiles but prints a neighbour's name.
auto kind_name(ErrorKind kind) -> std::string_view {
    return kKindNames[static_cast<std::size_t>(kind)];
}

// EPERM and EACCES both give PermissionDenied, and ENOSYS and EOPNOTSUPP both give Unsupported.
// InvalidData, WriteZero, UnexpectedEof and Other are never produced here; they come only from
// with_message or custom.
auto kind_of_errno(int code) -> ErrorKind {
    switch (code) {
        case EPERM:
        case EACCES:
            return ErrorKind::PermissionDenied;
        case ENOENT:
            return ErrorKind::NotFound;
        case EINTR:
            return ErrorKind::Interrupted;
        case E2BIG:
            return ErrorKind::ArgumentListTooLong;
        case EAGAIN:
            return ErrorKind::WouldBlock;
        case ENOMEM:
            return ErrorKind::OutOfMemory;
        case EBUSY:
            return ErrorKind::ResourceBusy;
        case EEXIST:
            return ErrorKind::AlreadyExists;
        case EXDEV:
            return ErrorKind::CrossesDevices;
        case ENOTDIR:
            return ErrorKind::NotADirectory;
        case EISDIR:
            return ErrorKind::IsADirectory;
        case EINVAL:
            return ErrorKind::InvalidInput;
        case ETXTBSY:
            return ErrorKind::ExecutableFileBusy;
        case EFBIG:
            return ErrorKind::FileTooLarge;
        case ENOSPC:
            return ErrorKind::StorageFull;
        case ESPIPE:
            return ErrorKind::NotSeekable;
        case EROFS:
            return ErrorKind::ReadOnlyFilesystem;
        case EMLINK:
            return ErrorKind::TooManyLinks;
        case EPIPE:
            return ErrorKind::BrokenPipe;
        case EDEADLK:
            return ErrorKind::Deadlock;
        case ENAMETOOLONG:
            return ErrorKind::InvalidFilename;
        case ENOSYS:
        case EOPNOTSUPP:
            return ErrorKind::Unsupported;
        case ENOTEMPTY:
            return ErrorKind::DirectoryNotEmpty;
        case ELOOP:
            return ErrorKind::FilesystemLoop;
        case EADDRINUSE:
            return ErrorKind::AddrInUse;
        case EADDRNOTAVAIL:
            return ErrorKind::AddrNotAvailable;
        case ENETDOWN:
            return ErrorKind::NetworkDown;
        case ENETUNREACH:
            return ErrorKind::NetworkUnreachable;
        case ECONNABORTED:
            return ErrorKind::ConnectionAborted;
        case ECONNRESET:
            return ErrorKind::ConnectionReset;
        case ENOTCONN:
            return ErrorKind::NotConnected;
        case ETIMEDOUT:
            return ErrorKind::TimedOut;
        case ECONNREFUSED:
            return ErrorKind::ConnectionRefused;
        case EHOSTUNREACH:
            return ErrorKind::HostUnreachable;
        case EINPROGRESS:
            return ErrorKind::InProgress;
        case ESTALE:
            return ErrorKind::StaleNetworkFileHandle;
        case EDQUOT:
            return ErrorKind::QuotaExceeded;
        default:
            return ErrorKind::Uncategorized;
    }
}

// An errno missing from the switch still keeps its number, so display prints its own text and code
// even though the kind is Uncategorized.
auto IoError::os(int code) -> IoError {
    return IoError(kind_of_errno(code), Os{code});
}

// Only the view is stored, without a copy; StaticText converts only from string literals, so the
// text lasts longer than any error that refers to it.
auto IoError::with_message(ErrorKind kind, StaticText message) -> IoError {
    return IoError(kind, Message{message.view()});
}

auto IoError::custom(ErrorKind kind, std::string error) -> IoError {
    return IoError(kind, Custom{std::move(error)});
}

// The result is copied into a std::string before returning because the returned pointer may point
// into the local buffer.
auto os_error_text(int code) -> std::string {
    // strerror_r (GNU form) never fails; it may or may not use the buffer.
    char buffer[128];
    return std::string(strerror_r(code, buffer, sizeof buffer));
}

// For an Os error with EPIPE this traces to `Os { code: 32, kind: BrokenPipe, message: "Broken
// pipe" }`; the message is passed through debug_text in every branch.
auto debug_description(const IoError& error) -> std::string {
    const std::string_view kind = kind_name(error.kind_);
    std::string out;
    if (const auto* os = std::get_if<IoError::Os>(&error.repr_)) {
        out.append("Os { code: ").append(decimal(os->code)).append(", kind: ").append(kind);
        out.append(", message: ").append(debug_text(os_error_text(os->code))).append(" }");
    } else if (const auto* message = std::get_if<IoError::Message>(&error.repr_)) {
        out.append("Error { kind: ").append(kind).append(", message: ");
        out.append(debug_text(message->text)).append(" }");
    } else {
        // The variant has exactly three alternatives, so reaching this branch means the error is
        // Custom and std::get cannot throw.
        const auto& custom = std::get<IoError::Custom>(error.repr_);
        out.append("Custom { kind: ").append(kind).append(", error: ");
        out.append(debug_text(custom.error)).append(" }");
    }
    return out;
}

// Only the Os form adds anything to the message, " (os error N)"; Message and Custom print their
// text alone, with no kind name.
auto display(const IoError& error) -> std::string {
    if (const auto* os = std::get_if<IoError::Os>(&error.repr_)) {
        return os_error_text(os->code) + " (os error " + decimal(os->code) + ")";
    }
    if (const auto* message = std::get_if<IoError::Message>(&error.repr_)) {
        return std::string(message->text);
    }
    return std::get<IoError::Custom>(error.repr_).error;
}
