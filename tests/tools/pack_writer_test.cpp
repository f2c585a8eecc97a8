// The pack writer lays packs out field by field as the engine reads them; checked here
// against values worked out independently (zlib's CRC-32, the exchanged pairs themselves).
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/names.h"
#include "tools/gamedata/pack_writer.h"

#include "foundation/scramble.h"
#include "foundation/str.h"
#include "include/file_locator.h"
#include "include/scramble_keys.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>

using namespace gamedata;

namespace {

uint64_t LoadU64(const std::string& b, size_t at)
{
    // The low word comes first. The high word is widened before the shift, because shifting a
    // 32-bit value by 32 is undefined.
    return LoadU32(b, at) | uint64_t{LoadU32(b, at + 4)} << 32;
}

uint16_t LoadU16(const std::string& b, size_t at)
{
    // The casts to uint8_t come first because char may be signed: a byte of 0x80 or more would
    // otherwise extend its sign over the high byte.
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Gives the same bytes on every call for the same n, so the tests can be repeated and an expected
// value can be built by calling it again.
std::string Noise(size_t n)
{
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        // Takes bits 23 to 30. The low bits of such a generator repeat after a short period, which
        // could let zlib compress what is meant not to compress.
        c = static_cast<char>(x >> 23);
    }
    return s;
}

} // namespace

TEST(PackWriter, LayoutFieldByField)
{
    // 2500 bytes need three recovery blocks of 1024, the last one partly filled.
    std::string big = Noise(2500);
    PackFile a{"Kvbin/KvCfg.kbn", "settings", PackStore::Zlib, -1};
    PackFile b{"bg\\sky.png", big, PackStore::Stored, -1};
    PackImage image = BuildPack({a, b});
    const std::string& p = image.bytes;

    EXPECT_EQ(p.substr(0, 4), std::string("KPF\0", 4));
    EXPECT_EQ(LoadU32(p, 4), 486u);
    EXPECT_EQ(LoadU32(p, 8), 2u);
    // An entry has 27 fixed bytes and its name: hash 4, length code 1, type 1, method 1, two sizes
    // of 4, position 8 and data hash 4. Here that gives 42 + 37 = 79, so the first data starts at
    // 32 + 79 = 111.
    size_t tableSize = (27 + 15) + (27 + 10);
    EXPECT_EQ(LoadU32(p, 12), tableSize);
    EXPECT_EQ(p.substr(16, 16), std::string(16, '\0'));

    // Entry 0: "kvbin\kvcfg.kbn" has the published hash; the name keeps its case.
    size_t at = 32;
    EXPECT_EQ(LoadU32(p, at), 0xC7F5164Cu);
    uint8_t code = static_cast<uint8_t>(p[at + 4]);
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(i);
    // Builds the length map from the exchanged pairs alone, not from the engine's table, so that a
    // mistake shared by writer and engine would still show. The swaps run in list order on a map
    // that starts as the identity.
    for (const auto& pair : kNameLengthPairs) std::swap(map[pair[0]], map[pair[1]]);
    EXPECT_EQ(map[255 - code], 15);
    std::string name = p.substr(at + 5, 15);
    // The name is stored with its bits inverted, and the inversion is undone here before
    // comparing.
    for (char& c : name) c = static_cast<char>(~c);
    EXPECT_EQ(name, "Kvbin\\KvCfg.kbn");
    EXPECT_EQ(p[at + 20], FTYPE_NONE);
    EXPECT_EQ(p[at + 21], PACK_ZLIB);
    EXPECT_EQ(LoadU32(p, at + 22), 8u);
    // The compressed size is read from the pack rather than fixed, since it depends on zlib. The
    // offsets after the data are worked out from it.
    uint32_t packed = LoadU32(p, at + 26);
    uint64_t position = LoadU64(p, at + 30);
    EXPECT_EQ(position, 32 + tableSize);
    std::string inflated(8, '\0');
    uLongf n = 8;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &n,
                         reinterpret_cast<const Bytef*>(p.data() + position), packed),
              Z_OK);
    EXPECT_EQ(inflated, "settings");
    // The hash covers the stored bytes, here the compressed ones, not the unpacked content.
    EXPECT_EQ(LoadU32(p, at + 38), Str_MurmurHash2(p.data() + position, packed));

    // Its recovery record: one block, then entry 1's stored bytes.
    size_t record = position + packed;
    EXPECT_EQ(LoadU32(p, record), 1024u);
    EXPECT_EQ(LoadU32(p, record + 4), 1u);
    // Only the low 16 bits of the CRC-32 are kept for each block.
    EXPECT_EQ(LoadU16(p, record + 8),
              static_cast<uint16_t>(crc32(0, reinterpret_cast<const Bytef*>(p.data() + position), packed)));
    std::string parity = p.substr(record + 10, 1024);
    // With a single block, the parity is that block itself, filled up with zeros to 1024 bytes.
    EXPECT_EQ(parity.substr(0, packed), p.substr(position, packed));
    EXPECT_EQ(parity.substr(packed), std::string(1024 - packed, '\0'));

    // Entry 1: stored; three blocks, the last short.
    at = 32 + 27 + 15;
    EXPECT_EQ(LoadU32(p, at), Str_MurmurHash2("bg\\sky.png", 10));
    EXPECT_EQ(p[at + 15], FTYPE_PNG);
    EXPECT_EQ(p[at + 16], PACK_STORED);
    EXPECT_EQ(LoadU32(p, at + 17), 2500u);
    EXPECT_EQ(LoadU32(p, at + 21), 2500u);
    position = LoadU64(p, at + 25);
    EXPECT_EQ(position, record + 10 + 1024);
    EXPECT_EQ(p.substr(position, 2500), big);
    EXPECT_EQ(LoadU32(p, at + 33), Str_MurmurHash2(big.data(), big.size()));
    record = position + 2500;
    EXPECT_EQ(LoadU32(p, record), 1024u);
    ASSERT_EQ(LoadU32(p, record + 4), 3u);
    for (size_t j = 0; j < 3; ++j) {
        // 2500 = 1024 + 1024 + 452. The CRC of the last block covers its real 452 bytes, without
        // padding.
        size_t len = j < 2 ? 1024 : 452;
        EXPECT_EQ(
            LoadU16(p, record + 8 + 2 * j),
            static_cast<uint16_t>(crc32(0, reinterpret_cast<const Bytef*>(big.data() + 1024 * j), len)));
    }
    // The parity is the XOR of the three blocks, with the short one taken as zeros from byte 452
    // on. Any one block can therefore be rebuilt from the other two and the parity.
    for (size_t k = 0; k < 1024; ++k) {
        uint8_t x = static_cast<uint8_t>(big[k] ^ big[1024 + k]);
        if (k < 452) x ^= static_cast<uint8_t>(big[2048 + k]);
        // The parity starts at 14: two header words of 4 bytes and three CRCs of 2. In the
        // one-block record above it started at 10.
        ASSERT_EQ(static_cast<uint8_t>(p[record + 14 + k]), x) << k;
    }
    EXPECT_EQ(p.size(), record + 14 + 1024);

    ASSERT_EQ(image.entries.size(), 2u);
    EXPECT_EQ(image.entries[1].dataOffset, position);
    EXPECT_EQ(image.entries[1].recoveryOffset, record);
    // The offsets in an entry count from the start of the pack, not from the start of the entry.
    EXPECT_EQ(image.entries[1].UnpackedSizeOffset(), at + 17);
}

TEST(PackWriter, EmptyRecordsAndEmptyFiles)
{
    PackOptions options;
    options.recovery = false;
    PackImage image = BuildPack({{"a", Noise(3000), PackStore::Stored, -1}}, options);
    const auto& e = image.entries[0];
    EXPECT_EQ(LoadU32(image.bytes, e.recoveryOffset), 0u);
    // With recovery off a record is still written, but it is just the two header words, 8 bytes,
    // whatever the size of the file.
    EXPECT_EQ(image.bytes.size(), e.recoveryOffset + 8);

    image = BuildPack({{"empty", "", PackStore::Stored, -1}});
    EXPECT_EQ(image.entries[0].storedSize, 0u);
    // An empty file has no blocks, so its record has neither CRCs nor parity even though recovery
    // is on.
    EXPECT_EQ(image.bytes.size(), image.entries[0].recoveryOffset + 8);
}

TEST(PackWriter, LengthCodesCoverEveryLength)
{
    // The engine's tables have to be set up before g_nameLengthMap is read below.
    File_InitScrambleTables();
    for (size_t length = 0; length < 256; ++length)
        EXPECT_EQ(g_nameLengthMap[255 - NameLengthCode(length)], length) << length;
}

TEST(PackWriter, NamesAndTypes)
{
    // A lookup name has backslashes and lower-case ASCII letters. Names are hashed in this form,
    // while the entry keeps the spelling it was given.
    EXPECT_EQ(LookupName("Graphics/BG/Sky.PNG"), "graphics\\bg\\sky.png");
    // Trail bytes that are letters ("ア" is 0x83 0x41) stay as they are.
    EXPECT_EQ(LookupName("アイコン/A.BMP"), "アイコン\\a.bmp");
    const std::pair<const char*, uint8_t> types[] = {
        {"a.BMP", FTYPE_BMP}, {"a.png", FTYPE_PNG},   {"a.jpg", FTYPE_JPG},           {"a.gif", FTYPE_GIF},
        {"a.psd", FTYPE_PSD}, {"a.kcg", FTYPE_KCG},   {"a.psb", FTYPE_PSB},           {"a.wav", FTYPE_WAV},
        {"a.Ogg", FTYPE_OGG}, {"a.jpeg", FTYPE_NONE}, {"kvbin\\kvc.kbn", FTYPE_NONE},
    };
    for (const auto& [name, type] : types) EXPECT_EQ(TypeFromName(name), type) << name;
}

TEST(PackWriter, SmallerStoresWhatDoesNotCompress)
{
    PackImage image = BuildPack({{"noise", Noise(5000), PackStore::Smaller, -1},
                                 {"text", std::string(5000, 'a'), PackStore::Smaller, -1}});
    // The noise would not shrink, so it is kept as it is; 5000 equal letters shrink well and go
    // through zlib.
    EXPECT_EQ(image.entries[0].method, PACK_STORED);
    EXPECT_EQ(image.entries[1].method, PACK_ZLIB);
}

TEST(PackWriter, FolderAndChecks)
{
    qvtest::TempDir dir;
    dir.write("Sub/B.txt", "b");
    dir.write("a.txt", "a");
    auto files = FilesFromFolder(dir.path().string(), PackStore::Stored);
    ASSERT_EQ(files.size(), 2u);
    // Names are relative to the folder, use a backslash and keep their case. Sub\B.txt comes
    // first, as it does in byte order: 'S' is 0x53 and 'a' is 0x61.
    EXPECT_EQ(files[0].name, "Sub\\B.txt");
    EXPECT_EQ(files[0].bytes, "b");
    EXPECT_EQ(files[1].name, "a.txt");
    EXPECT_TRUE(CheckPackFiles(files).empty());
    // The length of a name is stored in one byte, so 255 is the longest that fits and 256 must be
    // refused, both by the check and by the writer.
    files[0].name = std::string(256, 'n');
    EXPECT_FALSE(CheckPackFiles(files).empty());
    EXPECT_FALSE(WritePack((dir.path() / "x.kpf").string(), files));
}

TEST(PackWriter, CommandLinePacksAFolder)
{
    // The tools sit in the build folder, one above the test programs.
    std::string bin = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string();
    qvtest::TempDir dir;
    dir.write("in/kvbin/kvcfg.kbn", "config");
    dir.write("in/noise.bin", Noise(4000));
    std::string out = (dir.path() / "out.kpf").string();
    std::string cmd = bin + "/qvpack " + out + " " + (dir.path() / "in").string() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(out, &bytes));
    ASSERT_EQ(LoadU32(bytes, 8), 2u);
    // The tool is run without options, so equal bytes also show that it defaults to
    // PackStore::Smaller and takes the files in the order of FilesFromFolder.
    PackImage expected = BuildPack(FilesFromFolder((dir.path() / "in").string(), PackStore::Smaller));
    EXPECT_EQ(bytes, expected.bytes);
    // Without arguments the tool must report failure through its exit status, so that a script
    // calling it can stop.
    EXPECT_NE(std::system((bin + "/qvpack 2>/dev/null").c_str()), 0);
}
