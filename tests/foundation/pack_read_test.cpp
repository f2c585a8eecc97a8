// Reading pack entries: the round trip from the writer, repair of one damaged block,
// damage that cannot be repaired (every single-byte damage of a game's pack), and fields
// that do not fit the file.
#include "tests/foundation/pack_fixture.h"

#include "tools/gamedata/bytes.h"
#include "tools/gamedata/compiled_game.h"
#include "tools/gamedata/names.h"

#include <zlib.h>

#include <fstream>

using namespace packtest;
using gamedata::PackStore;

TEST(PackRead, RoundTripThroughTheIndex)
{
    GameFolder game;
    auto files = MixedFiles();
    std::vector<gamedata::PackFile> first(files.begin(), files.begin() + 4),
        second(files.begin() + 4, files.end());
    game.Pack("data.kpf", first);
    game.Pack("pac/more.kpf", second);
    ASSERT_EQ(Pack_Survey(), 0);
    EXPECT_EQ(g_packCount, 2);
    EXPECT_EQ(g_packEntryCount, static_cast<int>(files.size()));
    EXPECT_EQ(g_dataInPacks, 1);

    for (const auto& f : files) {
        std::string name = gamedata::LookupName(f.name), bytes;
        FileLocator where;
        ASSERT_EQ(ReadPacked(name.c_str(), &bytes, &where), 0) << f.name;
        EXPECT_EQ(bytes, f.bytes) << f.name;
        EXPECT_EQ(where.found, FOUND_PACK);
        EXPECT_EQ(where.type, gamedata::TypeFromName(f.name)) << f.name;
    }
    std::string bytes;
    EXPECT_EQ(ReadPacked("graphics\\bg\\sky.bmp", &bytes), 1);
    EXPECT_EQ(ReadPacked("", &bytes), 1);
}

TEST(PackRead, TypeByteWinsOverTheExtension)
{
    GameFolder game;
    auto f = File("cg\\face.png", "kcg bytes");
    f.type = FTYPE_KCG;
    game.Pack("a.kpf", {f});
    ASSERT_EQ(Pack_Survey(), 0);
    FileLocator loc;
    ASSERT_EQ(Pack_FindEntry(&loc, "cg\\face.png"), FOUND_PACK);
    EXPECT_EQ(loc.type, FTYPE_KCG);
    EXPECT_EQ(loc.packNumber, 0);
}

namespace {

struct DamageCase {
    const char* what;
    PackStore store;
    size_t size;
    std::vector<size_t> flips; // offsets into the stored bytes
    bool recovery;
    bool delivered;
};

} // namespace

TEST(PackRead, OneDamagedBlockIsRebuiltAndMoreIsReported)
{
    const DamageCase cases[] = {
        {"stored, block 1", PackStore::Stored, 3000, {1500}, true, true},
        {"stored, first byte", PackStore::Stored, 3000, {0}, true, true},
        {"stored, short last block", PackStore::Stored, 3000, {2999}, true, true},
        {"stored, many bytes of one block", PackStore::Stored, 4096, {2048, 2049, 2500, 3071}, true, true},
        {"stored, exact blocks", PackStore::Stored, 2048, {1023}, true, true},
        {"zlib stream", PackStore::Zlib, 200000, {100}, true, true},
        {"stored, two blocks", PackStore::Stored, 3000, {10, 1500}, true, false},
        {"zlib, two blocks", PackStore::Zlib, 200000, {100, 2000}, true, false},
        {"stored, no recovery record", PackStore::Stored, 3000, {1500}, false, false},
        {"zlib, no recovery record", PackStore::Zlib, 200000, {100}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        gamedata::PackOptions options;
        options.recovery = c.recovery;
        std::string plain = SeededBytes(c.size, 7, c.store == PackStore::Zlib);
        auto image =
            gamedata::BuildPack({File("a.bin", plain, c.store), File("b.bin", "neighbour")}, options);
        const auto& entry = image.entries[0];
        ASSERT_GT(entry.storedSize, c.flips.back());
        for (size_t at : c.flips) image.bytes[entry.dataOffset + at] ^= 0x5A;
        game.dir.write("data.kpf", image.bytes);
        ASSERT_EQ(Pack_Survey(), 0);

        std::string bytes;
        if (c.delivered) {
            ASSERT_EQ(ReadPacked("a.bin", &bytes), 0);
            EXPECT_EQ(bytes, plain);
            EXPECT_TRUE(game.reports.codes().empty());
        } else {
            EXPECT_EQ(ReadPacked("a.bin", &bytes), -2);
            EXPECT_EQ(game.reports.codes(), std::vector<int>{ERR_PACK_DAMAGED});
        }
        ASSERT_EQ(ReadPacked("b.bin", &bytes), 0);
        EXPECT_EQ(bytes, "neighbour");
    }
}

TEST(PackRead, DamagedRecoveryRecordAloneIsHarmless)
{
    GameFolder game;
    std::string plain = SeededBytes(3000, 9, false);
    auto image = gamedata::BuildPack({File("a.bin", plain)});
    const auto& e = image.entries[0];
    for (size_t at = e.recoveryOffset; at < image.bytes.size(); at += 97) image.bytes[at] ^= 0xFF;
    game.dir.write("data.kpf", image.bytes);
    ASSERT_EQ(Pack_Survey(), 0);
    std::string bytes;
    ASSERT_EQ(ReadPacked("a.bin", &bytes), 0);
    EXPECT_EQ(bytes, plain);
}

TEST(PackRead, DamageBeyondRepairNamesPackAndFile)
{
    GameFolder game;
    auto image = gamedata::BuildPack({File("cg\\big.bin", SeededBytes(3000, 3, false))});
    image.bytes[image.entries[0].dataOffset + 5] ^= 1;
    image.bytes[image.entries[0].dataOffset + 2000] ^= 1;
    game.dir.write("pac/data.kpf", image.bytes);
    ASSERT_EQ(Pack_Survey(), 0);
    std::string bytes;
    EXPECT_EQ(ReadPacked("cg\\big.bin", &bytes), -2);
    ASSERT_EQ(game.reports.reports().size(), 1u);
    const auto& report = game.reports.reports()[0];
    EXPECT_EQ(report.code, ERR_PACK_DAMAGED);
    EXPECT_EQ(report.fatal, 1);
    EXPECT_EQ(
        report.text,
        "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = .\\pac\\data.kpf\nFile = cg\\big.bin");
}

namespace {

// A field of the first entry rewritten after the writer made the pack.
struct FieldCase {
    const char* what;
    PackStore store;
    size_t fieldAt; // from the unpacked-size field: 0 unpacked, 4 packed, 8 position; 0xFF the method
    uint64_t value;
    int fieldBytes;
    int expected;
    int code;
};

void Patch(std::string& bytes, size_t at, uint64_t value, int n)
{
    for (int i = 0; i < n; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

} // namespace

TEST(PackRead, FieldsThatDoNotFitTheFileAreRefused)
{
    const size_t PLAIN = 5000;
    const FieldCase cases[] = {
        {"stored size past the end", PackStore::Stored, 0, 1u << 20, 4, -2, ERR_PACK_DAMAGED},
        {"stored size of 2 GiB", PackStore::Stored, 0, 0x80000000u, 4, -2, ERR_PACK_DAMAGED},
        {"position past the end", PackStore::Stored, 8, 1u << 30, 8, -2, ERR_PACK_DAMAGED},
        {"position far beyond 4 GiB", PackStore::Stored, 8, ~uint64_t{0} - 10, 8, -2, ERR_PACK_DAMAGED},
        {"zlib: inflates to more than it says", PackStore::Zlib, 0, PLAIN - 1, 4, -2, ERR_INFLATE_BUFFER},
        {"zlib: inflates to less than it says", PackStore::Zlib, 0, PLAIN + 1, 4, -2, ERR_PACK_DAMAGED},
        {"zlib: beyond any deflate ratio", PackStore::Zlib, 0, 0x7FFFFFFFu, 4, -2, ERR_PACK_DAMAGED},
        {"zlib: packed size past the end", PackStore::Zlib, 4, 1u << 20, 4, -2, ERR_PACK_DAMAGED},
        {"unknown method", PackStore::Stored, 0xFF, 7, 1, -3, ERR_PACK_OPEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        auto image = gamedata::BuildPack({File("a.bin", SeededBytes(PLAIN, 4), c.store)});
        const auto& e = image.entries[0];
        size_t at = c.fieldAt == 0xFF ? e.typeOffset + 1 : e.UnpackedSizeOffset() + c.fieldAt;
        Patch(image.bytes, at, c.value, c.fieldBytes);
        game.dir.write("data.kpf", image.bytes);
        ASSERT_EQ(Pack_Survey(), 0);
        std::string bytes;
        EXPECT_EQ(ReadPacked("a.bin", &bytes), c.expected);
        EXPECT_EQ(game.reports.codes(), std::vector<int>{c.code});
    }
}

TEST(PackRead, TruncatedPackGivesDamageNotGarbage)
{
    for (PackStore store : {PackStore::Stored, PackStore::Zlib}) {
        GameFolder game;
        auto image = gamedata::BuildPack({File("a.bin", SeededBytes(4000, 8), store), File("b.bin", "tail")});
        const auto& e = image.entries[0];
        image.bytes.resize(e.dataOffset + e.storedSize / 2);
        game.dir.write("data.kpf", image.bytes);
        ASSERT_EQ(Pack_Survey(), 0);
        std::string bytes;
        EXPECT_EQ(ReadPacked("a.bin", &bytes), -2);
        EXPECT_EQ(ReadPacked("b.bin", &bytes), -2);
        EXPECT_EQ(game.reports.codes(), (std::vector<int>{ERR_PACK_DAMAGED, ERR_PACK_DAMAGED}));
    }
}

// A pack cut after the survey, in an entry's name or in the fields behind it: a name that
// does not reach its type byte is not found, fields that do not reach their end are damage,
// and an entry read whole is found where its fields begin.
TEST(PackRead, AnEntryCutInItsNameOrFieldsIsAbsentOrDamaged)
{
    GameFolder game;
    const auto image = gamedata::BuildPack({File("long\\folder\\name.bin", "payload")});
    const auto& e = image.entries[0];
    const size_t code = e.tableOffset + 4, fieldsEnd = e.typeOffset + 1 + 21;
    const struct {
        size_t cut;
        int found;
        int read; // with its report ERR_PACK_DAMAGED when -2
    } cases[] = {
        {code, 0, 0},
        {code + 1, 0, 0},
        {e.typeOffset, 0, 0},
        {e.typeOffset + 1, FOUND_PACK, -2},
        {fieldsEnd - 1, FOUND_PACK, -2},
        {fieldsEnd, FOUND_PACK, -2}, // the stored bytes lie past the cut
        {image.bytes.size(), FOUND_PACK, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        game.dir.write("data.kpf", image.bytes);
        ASSERT_EQ(Pack_Survey(), 0);
        game.dir.write("data.kpf", image.bytes.substr(0, c.cut));
        FileLocator loc;
        ASSERT_EQ(Pack_FindEntry(&loc, "long\\folder\\name.bin"), c.found);
        if (c.found != FOUND_PACK) continue;
        EXPECT_EQ(loc.entryPosition, static_cast<int64_t>(e.typeOffset + 1));
        EXPECT_EQ(loc.type, static_cast<uint8_t>(image.bytes[e.typeOffset]));
        EXPECT_EQ(Pack_ReadEntry(&loc, "long\\folder\\name.bin"), c.read);
        if (c.read == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(loc.data), static_cast<size_t>(loc.size)), "payload");
            std::free(loc.data);
        }
    }
    std::vector<int> codes = game.reports.codes();
    EXPECT_EQ(codes, std::vector<int>(3, ERR_PACK_DAMAGED));
}

TEST(PackRead, PackGoneAfterTheSurvey)
{
    GameFolder game;
    game.Pack("data.kpf", {File("a.bin", "abc")});
    ASSERT_EQ(Pack_Survey(), 0);
    FileLocator loc;
    ASSERT_EQ(Pack_FindEntry(&loc, "a.bin"), FOUND_PACK);
    std::filesystem::remove(game.dir.path() / "data.kpf");
    EXPECT_EQ(Pack_ReadEntry(&loc, "a.bin"), -3);
    ASSERT_EQ(game.reports.reports().size(), 1u);
    EXPECT_EQ(game.reports.reports()[0].text,
              "[内部エラー]\n\nパックファイル[.\\data.kpf]が\nオープンできませんでした。");
    // The probe leaves the report to its caller.
    FileLocator again;
    EXPECT_EQ(Pack_FindEntry(&again, "a.bin"), -2);
    EXPECT_EQ(game.reports.reports().size(), 1u);

    FileLocator stray;
    stray.packNumber = 5;
    EXPECT_EQ(Pack_ReadEntry(&stray, "a.bin"), -3);
    EXPECT_EQ(stray.data, nullptr);
}

TEST(PackRead, BundleAppendedToTheExecutable)
{
    GameFolder game;
    auto image =
        gamedata::BuildPack({File("kvbin\\kvcfg.kbn", "config", PackStore::Zlib), File("a.bin", "bundled")});
    std::string program = SeededBytes(4096, 11, false) + "TRAILER-" + image.bytes;
    auto exe = game.dir.write("game.exe", program);
    game.Pack("loose.kpf", {File("b.bin", "not in the bundle")});
    std::snprintf(g_modulePath, sizeof g_modulePath, "%s", exe.c_str());
    g_buildSize = 4096;
    g_packageValue = 8;
    g_appendedMode = 1;

    EXPECT_EQ(Pack_Survey(), 0);
    std::string bytes;
    EXPECT_EQ(ReadPacked("a.bin", &bytes), 0);
    EXPECT_EQ(bytes, "bundled");
    EXPECT_EQ(ReadPacked("kvbin\\kvcfg.kbn", &bytes), 0);
    EXPECT_EQ(bytes, "config");
    EXPECT_EQ(ReadPacked("b.bin", &bytes), 1);
    g_appendedMode = 0;
}

namespace {

// What zlib itself makes of a damaged stream, so the table shows it holds both kinds of
// failed inflate: a stream zlib refuses and one that runs past the entry's size.
enum InflateVerdict { REFUSED, RUNS_PAST_ITS_SIZE, ENDS_SHORT, INFLATES_WRONG, INFLATES_RIGHT, VERDICTS };

InflateVerdict ZlibVerdict(const std::string& packed, const std::string& plain)
{
    std::string out(plain.size() + 1, '\0');
    uLongf produced = plain.size();
    int z = uncompress(reinterpret_cast<Bytef*>(out.data()), &produced,
                       reinterpret_cast<const Bytef*>(packed.data()), packed.size());
    if (z == Z_BUF_ERROR) return RUNS_PAST_ITS_SIZE;
    if (z != Z_OK) return REFUSED;
    if (produced != plain.size()) return ENDS_SHORT;
    return out.compare(0, produced, plain) == 0 ? INFLATES_RIGHT : INFLATES_WRONG;
}

// A game as the writer ships it: its compiled files and two pictures, one of noise and one
// that compresses to several blocks.
std::vector<gamedata::PackFile> GameFiles(PackStore store)
{
    gamedata::CompiledGame game;
    auto files = game.PackFiles(store);
    files.push_back(File("cg\\noise.png", SeededBytes(2500, 21, false), store));
    files.push_back(File("cg\\sky.png", SeededBytes(20000, 22), store));
    return files;
}

// Which bytes of `size` stored bytes are damaged: every one of a small entry, a dense even
// spread over a large one (the first and last byte included).
std::vector<size_t> DamageSpots(size_t size)
{
    constexpr size_t SPOTS = 600;
    std::vector<size_t> spots;
    for (size_t k = 0; k < std::min(size, SPOTS); ++k) spots.push_back(size <= SPOTS ? k : k * size / SPOTS);
    if (size > SPOTS) spots.push_back(size - 1);
    return spots;
}

// A pack of `files` in a game folder, with one byte of the stored data damaged at a time.
class DamagedPack {
public:
    DamagedPack(GameFolder& game, const std::vector<gamedata::PackFile>& files, bool recovery)
    {
        gamedata::PackOptions options;
        options.recovery = recovery;
        image_ = game.Pack("data.kpf", files, options);
        file_.open(game.dir.path() / "data.kpf", std::ios::in | std::ios::out | std::ios::binary);
    }
    const gamedata::PackImage& image() const { return image_; }
    bool ok() const { return file_.is_open(); }
    // Reads `name` with byte `at` of entry `entry`'s stored data replaced by `damaged`.
    int ReadDamaged(size_t entry, size_t at, char damaged, const std::string& name, std::string* bytes)
    {
        const auto where = static_cast<std::streamoff>(image_.entries[entry].dataOffset + at);
        file_.seekp(where).put(damaged).flush();
        const int read = ReadPacked(name.c_str(), bytes);
        file_.seekp(where).put(image_.bytes[where]).flush();
        return read;
    }

private:
    gamedata::PackImage image_;
    std::fstream file_;
};

} // namespace

// Single-byte damage to the stored bytes of every entry of a game: with recovery records
// each one is rebuilt and the entry delivered whole, whatever zlib makes of the damaged
// stream; without them each one is reported as the damaged entry, never as an internal
// inflate error and never delivered wrong.
TEST(PackRead, EverySingleByteDamageIsRepairedOrReportedDamaged)
{
    for (PackStore store : {PackStore::Zlib, PackStore::Stored})
        for (bool recovery : {true, false}) {
            SCOPED_TRACE(std::string(store == PackStore::Zlib ? "zlib" : "stored") +
                         (recovery ? ", recovery records" : ", no recovery records"));
            GameFolder game;
            const auto files = GameFiles(store);
            DamagedPack pack(game, files, recovery);
            ASSERT_TRUE(pack.ok());
            ASSERT_EQ(Pack_Survey(), 0);
            int verdicts[VERDICTS] = {};
            for (size_t i = 0; i < files.size(); ++i) {
                const auto& entry = pack.image().entries[i];
                const std::string name = gamedata::LookupName(files[i].name);
                const std::string stored = pack.image().bytes.substr(entry.dataOffset, entry.storedSize);
                for (size_t at : DamageSpots(entry.storedSize)) {
                    const char damaged = static_cast<char>(stored[at] ^ 0xFF);
                    if (entry.method == PACK_ZLIB) {
                        std::string copy = stored;
                        copy[at] = damaged;
                        ++verdicts[ZlibVerdict(copy, files[i].bytes)];
                    }
                    std::string bytes;
                    const int read = pack.ReadDamaged(i, at, damaged, name, &bytes);
                    if (recovery) {
                        ASSERT_EQ(read, 0) << name << " byte " << at << ": "
                                           << ::testing::PrintToString(game.reports.codes());
                        ASSERT_EQ(bytes, files[i].bytes) << name << " byte " << at;
                        ASSERT_TRUE(game.reports.codes().empty()) << name << " byte " << at;
                    } else {
                        ASSERT_EQ(read, -2) << name << " byte " << at;
                        ASSERT_EQ(game.reports.codes(), std::vector<int>{ERR_PACK_DAMAGED}) << name << " byte " << at;
                    }
                    game.reports.clear();
                }
            }
            if (store == PackStore::Zlib) {
                EXPECT_GT(verdicts[REFUSED], 0);
                EXPECT_GT(verdicts[RUNS_PAST_ITS_SIZE], 0);
            }
        }
}

// Damage can also fool the stream's own checksum, so that it inflates cleanly to the right
// size with wrong bytes. The stored bytes' hash catches it: repaired with a recovery record,
// reported without one.
TEST(PackRead, DamageThatInflatesCleanlyIsStillCaught)
{
    // Such damage is rare: small entries are searched, bit by bit, until one is found.
    std::string plain, stored;
    size_t at = 0;
    char damaged = 0;
    for (uint32_t seed = 1; seed <= 400 && damaged == 0; ++seed) {
        plain = SeededBytes(1500, seed);
        const auto image = gamedata::BuildPack({File("a.bin", plain, PackStore::Zlib)});
        stored = image.bytes.substr(image.entries[0].dataOffset, image.entries[0].storedSize);
        for (size_t bit = 0; bit < stored.size() * 8 && damaged == 0; ++bit) {
            std::string copy = stored;
            copy[bit / 8] ^= static_cast<char>(1 << bit % 8);
            if (ZlibVerdict(copy, plain) == INFLATES_WRONG) {
                at = bit / 8;
                damaged = copy[at];
            }
        }
    }
    ASSERT_NE(damaged, 0) << "no single-bit damage fools zlib in these streams";
    for (bool recovery : {true, false}) {
        SCOPED_TRACE(recovery ? "recovery record" : "no recovery record");
        GameFolder game;
        DamagedPack pack(game, {File("a.bin", plain, PackStore::Zlib)}, recovery);
        ASSERT_EQ(Pack_Survey(), 0);
        std::string bytes;
        const int read = pack.ReadDamaged(0, at, damaged, "a.bin", &bytes);
        if (recovery) {
            EXPECT_EQ(read, 0);
            EXPECT_EQ(bytes, plain);
        } else {
            EXPECT_EQ(read, -2);
            EXPECT_EQ(game.reports.codes(), std::vector<int>{ERR_PACK_DAMAGED});
        }
    }
}
