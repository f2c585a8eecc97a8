// Folder listings: every entry but "." and "..", with links to folders counted as folders.
#include "platform/file_io.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

TEST(FolderListing, EntriesWithTheirKindAndNothingForAFolderThatIsNot)
{
    qvtest::TempDir dir;
    dir.write("File.TXT", "x");
    // The file inside pac is missing from the expected list, so a listing that went down into
    // subfolders would fail here.
    dir.write("pac/a.kpf", "x");
    fs::create_directory_symlink(dir.path() / "pac", dir.path() / "link-to-folder");
    fs::create_symlink(dir.path() / "File.TXT", dir.path() / "link-to-file");
    // Nothing named "gone" is created, so this link's target can't be examined; the entry must
    // still be listed, as no folder.
    fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");

    std::vector<PlatFolderEntry> entries = Plat_ListFolder(dir.path().string());
    // Folder order is unspecified, so sort before comparing; byte order puts "File.TXT" ahead of
    // "dangling", as 'F' is 0x46 and 'd' 0x64.
    std::sort(entries.begin(), entries.end(),
              [](const PlatFolderEntry& a, const PlatFolderEntry& b) { return a.name < b.name; });
    std::vector<std::pair<std::string, bool>> seen;
    for (const PlatFolderEntry& e : entries) seen.emplace_back(e.name, e.folder);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                        {"File.TXT", false}, {"dangling", false}, {"link-to-file", false},
                        {"link-to-folder", true}, {"pac", true}}));

    // A missing path and a plain file both give an empty list, just as an empty folder would.
    for (const fs::path& notAFolder : {dir.path() / "missing", dir.path() / "File.TXT"})
        EXPECT_TRUE(Plat_ListFolder(notAFolder.string()).empty()) << notAFolder;
}

} // namespace
