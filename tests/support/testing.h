// Shared test helpers: temporary folders that clean up after themselves.
#pragma once
#include <filesystem>
#include <string>

namespace qvtest {

// A fresh folder under the system temporary folder, removed with everything in it when the
// object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes bytes to a file below the folder, creating the folders on the way.
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

} // namespace qvtest
