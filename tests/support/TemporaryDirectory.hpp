#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace support {

/// A new directory, removed with all that it holds at the end of the scope.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string name = std::filesystem::temp_directory_path() / "kxutil-test-XXXXXX";
        if (::mkdtemp(name.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        path_ = name;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    /// Makes the file, and the directories that lead to it.
    void write(const std::filesystem::path& file, const std::string& content) const {
        create_directories((path_ / file).parent_path());
        std::ofstream(path_ / file) << content;
    }

private:
    std::filesystem::path path_;
};

}  // namespace support
