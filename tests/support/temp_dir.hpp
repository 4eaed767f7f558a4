#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

// A fresh directory under the system's temporary directory, removed with all it holds.
// Header-only, so that the end-to-end tests, which do not link the product, can use it too.
class TempDir {
public:
    TempDir() {
        std::string pattern = std::filesystem::temp_directory_path() / "harness-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        // Directories made read-only by a test must be writable again to be removed.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
            if (entry.is_directory(ignored)) ::chmod(entry.path().c_str(), 0755);
        }
        ::chmod(path_.c_str(), 0755);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    auto operator=(const TempDir&) -> TempDir& = delete;

    [[nodiscard]] auto path() const -> const std::string& { return path_; }
    [[nodiscard]] auto path(std::string_view relative) const -> std::string {
        return path_ + "/" + std::string(relative);
    }
    // The same as path(relative); reads better where the name is a file the test expects.
    [[nodiscard]] auto file(std::string_view name) const -> std::string { return path(name); }

    // Writes a file, making its parent directories; gives its full path.
    auto write(std::string_view relative, std::string_view bytes) const -> std::string {
        const std::string full = path(relative);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return full;
    }

    auto make_directory(std::string_view relative) const -> std::string {
        const std::string full = path(relative);
        std::filesystem::create_directories(full);
        return full;
    }

    auto make_fifo(std::string_view relative) const -> std::string {
        const std::string full = path(relative);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        if (::mkfifo(full.c_str(), 0600) != 0) {
            throw std::runtime_error("mkfifo " + full + ": " + std::strerror(errno));
        }
        return full;
    }

private:
    std::string path_;
};
