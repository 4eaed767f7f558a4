#pragma once

#include <string>
#include <string_view>

// The skip message of a test that compares with a real component installed on the machine:
// it names the Debian package that brings the component, so that whoever reads the skip
// knows what to install (tools/test installs them all when it can).
[[nodiscard]] inline auto needs_package(std::string_view package, std::string_view what)
    -> std::string {
    std::string message = "needs Debian's ";
    message.append(package).append(" (").append(what).append(")");
    return message;
}
