// Build sizes read from executables: the resource of a Windows executable, the linked end
// of an ELF one (this test program itself), and every cut of both giving a size that lies
// inside the cut or none, never a read past the end.
#include "shell/exe_image.h"
#include "tools/gamedata/appended_game.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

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
