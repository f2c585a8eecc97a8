// Build sizes read from executables: the resource of a Windows executable, the linked end
// of an ELF one (this test program itself), and every cut of both giving a size that lies
// inside the cut or none, never a read past the end.
#include "shell/exe_image.h"
#include "platform/file_io.h"
#include "shell/package.h"
#include "tests/support/testing.h"
#include "tools/gamedata/appended_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

ExeImage Image(const std::string& bytes)
{
    return Exe_MemoryImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string ThisProgram()
{
    std::ifstream in("/proc/self/exe", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(ExeImage, AWindowsExecutableCarriesItsBuildSizeAsAResource)
{
    const std::string exe = gamedata::WindowsExecutable();
    EXPECT_EQ(Exe_BuildSize(Image(exe)), static_cast<int64_t>(exe.size()));
    EXPECT_EQ(Exe_BuildSize(Image(gamedata::WindowsExecutable(0x12345678))), 0x12345678);
    // Data behind the executable changes nothing.
    EXPECT_EQ(Exe_BuildSize(Image(gamedata::AppendGame(exe, "pack"))), static_cast<int64_t>(exe.size()));
    // Another resource type: no build size.
    EXPECT_EQ(Exe_BuildSize(Image(gamedata::WindowsExecutable(0, false))), 0);
    // The type name is looked up without letter case, as Windows does.
    std::string lower = exe;
    const size_t name = lower.find(std::string("K\0V\0_\0R\0E\0S", 11));
    ASSERT_NE(name, std::string::npos);
    lower[name] = 'k';
    EXPECT_EQ(Exe_BuildSize(Image(lower)), static_cast<int64_t>(exe.size()));
}

TEST(ExeImage, AnElfExecutableEndsWhereItWasLinked)
{
    const std::string self = ThisProgram();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(Exe_BuildSize(Image(self)), static_cast<int64_t>(self.size()));
    EXPECT_EQ(Exe_BuildSize(Image(self + "KVER" + std::string(400, 'x'))), static_cast<int64_t>(self.size()));
}

TEST(ExeImage, CutOrForeignImagesGiveNoSizeAndReadNothingOutside)
{
    EXPECT_EQ(Exe_BuildSize(Image("")), 0);
    EXPECT_EQ(Exe_BuildSize(Image("#!/bin/sh\necho\n")), 0);
    const std::string exe = gamedata::WindowsExecutable();
    for (size_t cut = 0; cut < exe.size(); cut += 3) {
        // The value sits at 0x268; a cut before it leaves nothing to read.
        const int64_t size = Exe_BuildSize(Image(exe.substr(0, cut)));
        EXPECT_EQ(size, cut >= 0x26c ? static_cast<int64_t>(exe.size()) : 0) << cut;
    }
    const std::string self = ThisProgram();
    for (size_t cut : {size_t{0}, size_t{16}, size_t{64}, self.size() / 2, self.size() - 1})
        EXPECT_EQ(Exe_BuildSize(Image(self.substr(0, cut))), 0) << cut;
}

namespace {

// An image over bytes that counts the reads its walkers make of it.
struct CountedImage {
    std::string bytes;
    int reads = 0;
    ExeImage image()
    {
        return ExeImage{this, static_cast<int64_t>(bytes.size()),
                        [](const void* context, int64_t position, void* buffer, size_t length) -> int64_t {
                            auto* self = static_cast<CountedImage*>(const_cast<void*>(context));
                            ++self->reads;
                            const size_t n = std::min(length, self->bytes.size() - static_cast<size_t>(position));
                            std::memcpy(buffer, self->bytes.data() + position, n);
                            return static_cast<int64_t>(n);
                        }};
    }
};

} // namespace

// Through a window the walks give what they give over the bytes themselves, for whole,
// appended and cut executables of both kinds, and cost a few reads of the file instead of
// one per header field.
TEST(ExeImage, AWindowedImageGivesTheSameAnswersInAFewReads)
{
    const std::string self = ThisProgram();
    const std::string exe = gamedata::WindowsExecutable();
    const struct {
        const char* what;
        std::string bytes;
        int maxReads;
    } cases[] = {
        {"this program", self, 4},
        {"this program, a game appended", self + "KVER" + std::string(20000, 'x'), 4},
        {"this program, cut in its section table", self.substr(0, self.size() - 100), 4},
        {"a Windows executable", exe, 4},
        {"a Windows executable, a game appended", gamedata::AppendGame(exe, std::string(30000, 'p')), 4},
        {"a Windows executable, cut", exe.substr(0, 0x26a), 4},
        {"a Windows library with a version", gamedata::WindowsVersionedFile(0x00090000, 0x00001234), 4},
        {"nothing", "", 1},
    };
    for (const auto& c : cases) {
        const ExeImage plain = Image(c.bytes);
        uint32_t plainHigh = 0, plainLow = 0;
        const bool plainVersion = Exe_PeFileVersion(plain, &plainHigh, &plainLow);

        CountedImage counted{c.bytes};
        ExeWindow window;
        const ExeImage windowed = Exe_WindowedImage(&window, counted.image());
        EXPECT_EQ(Exe_Kind(windowed), Exe_Kind(plain)) << c.what;
        EXPECT_EQ(Exe_BuildSize(windowed), Exe_BuildSize(plain)) << c.what;
        EXPECT_LE(counted.reads, c.maxReads) << c.what;
        uint32_t high = 0, low = 0;
        EXPECT_EQ(Exe_PeFileVersion(windowed, &high, &low), plainVersion) << c.what;
        EXPECT_EQ(high, plainHigh) << c.what;
        EXPECT_EQ(low, plainLow) << c.what;
    }
    // Reads on both sides of a block boundary and past the end, and one larger than the window,
    // give the bytes themselves.
    std::string bytes(3 * EXE_WINDOW_BYTES + 17, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    CountedImage counted{bytes};
    ExeWindow window;
    const ExeImage windowed = Exe_WindowedImage(&window, counted.image());
    const size_t half = EXE_WINDOW_BYTES / 2;
    for (const auto& [at, length] : std::vector<std::pair<size_t, size_t>>{
             {0, 8}, {half - 3, 8}, {EXE_WINDOW_BYTES - 2, 4}, {100, half}, {5, half + 1},
             {bytes.size() - 5, 5}, {bytes.size() - 3, 8}, {1, EXE_WINDOW_BYTES + 9}}) {
        std::string got(length, '?');
        const int64_t n = windowed.read(windowed.context, static_cast<int64_t>(at), got.data(), length);
        const size_t expected = std::min(length, bytes.size() - at);
        ASSERT_EQ(n, static_cast<int64_t>(expected)) << at << "+" << length;
        EXPECT_EQ(got.substr(0, expected), bytes.substr(at, expected)) << at << "+" << length;
    }
}

// What a file is to the command line is read once and kept while the file's stamp can be
// trusted, yet follows the file when it changes: a trailer written behind it, or bytes
// replaced in place at the same size with the modification time put back (its change time
// still moves). A stamp too young to prove anything keeps nothing.
TEST(ExeImage, AFileKindFollowsItsFileThroughEveryChange)
{
    qvtest::TempDir dir;
    const std::string exe = gamedata::WindowsExecutable();
    const std::string game = gamedata::AppendGame(exe, "pack");
    const std::filesystem::path file = dir.write("game.exe", game);
    // Until the file is older than any timestamp granule, no answer is kept.
    EXPECT_EQ(App_FileKind(file.string()), APP_FILE_GAME);
    std::string noMagic = game;
    noMagic[exe.size()] = 'X';
    dir.write("game.exe", noMagic);
    EXPECT_EQ(App_FileKind(file.string()), APP_FILE_EXECUTABLE);
    PlatFileStamp stamp;
    const auto until = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(30);
    while (Plat_FileStamp(file.string(), &stamp) && !Plat_StampSettled(stamp) &&
           std::filesystem::file_time_type::clock::now() < until) {
        ::usleep(20'000);
    }
    ASSERT_TRUE(Plat_StampSettled(stamp));
    const auto settled = std::filesystem::last_write_time(file);
    EXPECT_EQ(App_FileKind(file.string()), APP_FILE_EXECUTABLE); // kept from here on
    dir.write("game.exe", game);
    std::filesystem::last_write_time(file, settled);
    EXPECT_EQ(App_FileKind(file.string()), APP_FILE_GAME);
    dir.write("game.exe", "#!/bin/sh\n");
    EXPECT_EQ(App_FileKind(file.string()), APP_FILE_NOT_EXECUTABLE);
    std::filesystem::remove(file);
    EXPECT_EQ(App_FileKind(file.string()), APP_FILE_NOT_EXECUTABLE);
}
