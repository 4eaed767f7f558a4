/*
 * Checks how errno values map to error kinds, and how the OS-code, fixed-message and custom forms
 * of IoError appear in their debug and display texts. One table drives a single loop over the
 * mapping. A second test builds one error of each form and compares both of its strings exactly.
 */
#include "base/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// One expected mapping: an errno value and the name kind_name should give for the kind it maps to.
struct ErrnoRow {
    int code;
    std::string_view kind;
};

// clang-format off
constexpr ErrnoRow kErrnoRows[] = {
    {EPERM, "PermissionDenied"}, {EACCES, "PermissionDenied"}, {ENOENT, "NotFound"},
    {EINTR, "Interrupted"},     {E2BIG, "ArgumentListTooLong"}, {EAGAIN, "WouldBlock"},
    {ENOMEM, "OutOfMemory"},    {EBUSY, "ResourceBusy"},      {EEXIST, "AlreadyExists"},
    {EXDEV, "CrossesDevices"},  {ENOTDIR, "NotADirectory"},   {EISDIR, "IsADirectory"},
    {EINVAL, "InvalidInput"},   {ETXTBSY, "ExecutableFileBusy"}, {EFBIG, "FileTooLarge"},
    {ENOSPC, "StorageFull"},    {ESPIPE, "NotSeekable"},      {EROFS, "ReadOnlyFilesystem"},
    {EMLINK, "TooManyLinks"},   {EPIPE, "BrokenPipe"},        {EDEADLK, "Deadlock"},
    {ENAMETOOLONG, "InvalidFilename"}, {ENOSYS, "Unsupported"}, {EOPNOTSUPP, "Unsupported"},
    {ENOTEMPTY, "DirectoryNotEmpty"}, {ELOOP, "FilesystemLoop"}, {EADDRINUSE, "AddrInUse"},
    {EADDRNOTAVAIL, "AddrNotAvailable"}, {ENETDOWN, "NetworkDown"},
    {ENETUNREACH, "NetworkUnreachable"}, {ECONNABORTED, "ConnectionAborted"},
    {ECONNRESET, "ConnectionReset"}, {ENOTCONN, "NotConnected"}, {ETIMEDOUT, "TimedOut"},
    {ECONNREFUSED, "ConnectionRefused"}, {EHOSTUNREACH, "HostUnreachable"},
    {EINPROGRESS, "InProgress"}, {ESTALE, "StaleNetworkFileHandle"}, {EDQUOT, "QuotaExceeded"},
    {EMFILE, "Uncategorized"},  {ENXIO, "Uncategorized"}, {0, "Uncategorized"}, {9999, "Uncategorized"},
};
// clang-format on

TEST(IoError, ErrnoToKind) {
    // Several codes share a kind, and codes outside the mapped set, including 0 and 9999, fall
    // back to Uncategorized.
    for (const ErrnoRow& row : kErrnoRows) {
        // The trace names the code, since many rows expect the same kind and the kind alone would
        // not show which row failed.
        SCOPED_TRACE(row.code);
        EXPECT_EQ(kind_name(kind_of_errno(row.code)), row.kind);
    }
}

// The debug text quotes the message and escapes quotes inside it with backslashes, while display
// gives the bare message; of the three forms, only the OS one appends its code, as in "Broken pipe
// (os error 32)".
TEST(IoError, DebugDescriptionAndDisplayOfEachRepresentation) {
    EXPECT_EQ(debug_description(IoError::os(EPIPE)),
              "Os { code: 32, kind: BrokenPipe, message: \"Broken pipe\" }");
    EXPECT_EQ(display(IoError::os(EPIPE)), "Broken pipe (os error 32)");
    const auto zero = IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer");
    EXPECT_EQ(debug_description(zero),
              "Error { kind: WriteZero, message: \"failed to write whole buffer\" }");
    EXPECT_EQ(display(zero), "failed to write whole buffer");
    const auto custom = IoError::custom(ErrorKind::InvalidData, "stack is \"empty\"");
    EXPECT_EQ(debug_description(custom),
              "Custom { kind: InvalidData, error: \"stack is \\\"empty\\\"\" }");
    EXPECT_EQ(display(custom), "stack is \"empty\"");
    // An Uncategorized code still prints its number and the system's message for it.
    EXPECT_EQ(debug_description(IoError::os(EMFILE)),
              "Os { code: 24, kind: Uncategorized, message: \"Too many open files\" }");
}

}  // namespace
