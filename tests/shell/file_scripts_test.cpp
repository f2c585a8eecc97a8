// The file commands in running scripts: a game reads a comma-separated file into an array,
// makes a folder named by one of its fields, copies into it, asks about what it made,
// deletes a save file and waits for a program; another loads a picture from a pack into a
// layer and exports it; failures stop the program with their located reports.
#include "foundation/pack.h"
#include "include/layer_record.h"
#include "layers/layer.h"
#include "tests/shell/png_pixels.h"
#include "tests/support/layer_tree.h"
#include "tests/vm/script_game.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/kcg_writer.h"
#include "tools/gamedata/pack_writer.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using gamedata::EVAL_STRING;
using vmtest::At;
using vmtest::BaseGame;
using vmtest::Writer;

namespace {

// The id ties the variable defined in FileGame to the name given in FileWriter; both must use it
// with the same type.
constexpr uint16_t V_LIST = 1010; // a string array of 8

std::string Read(const fs::path& path)
{
    // Binary mode keeps \r\n as it is, so the byte comparisons below hold. A file that can't be
    // opened reads as an empty string, and the checks on contents or size then fail.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

gamedata::CompiledGame FileGame()
{
    gamedata::CompiledGame game = BaseGame();
    game.variables.push_back({V_LIST, gamedata::TYPE_STRING, {8}, 0, 0, gamedata::AssembleExpr("\"\"")});
    return game;
}

gamedata::ScriptWriter FileWriter()
{
    // The name exists for the script's expressions only: "list[1]" and "&list" below resolve
    // through this entry.
    gamedata::ScriptWriter w = Writer();
    w.Var("list", V_LIST, gamedata::TYPE_STRING);
    return w;
}

// Parameter 0 as a string expression, and any parameter.
gamedata::Param Text(const std::string& expr)
{
    return {0, expr, EVAL_STRING};
}
// `p` is the command's parameter number. Parameters left out of a command's list are simply not
// given, so the numbers may have gaps.
gamedata::Param P(uint8_t p, const std::string& expr, uint8_t type = gamedata::EVAL_INT)
{
    return {p, expr, type};
}

} // namespace

TEST(FileScripts, AGameReadsATableAndWorksWithFilesByIt)
{
    gamedata::ScriptWriter w = FileWriter();
    // The table is named in two spellings, neither matching the other's case or slash, and both
    // must find Data/Table.CSV. A "&" expression names the variable that takes the result: the
    // fields go to list, the second command's number to i.
    w.Command(CMD_READ_CSV, {Text("\"Data/Table.CSV\""), P(2, "1"), P(3, "&list")})
        .Command(CMD_READ_CSV, {Text("\"data\\\\table.csv\""), P(1, "1"), P(3, "&i")})
        // A folder named by a field, and a copy into it.
        .Command(CMD_FILE_OPERATION, {P(2, "\"out/\" + list[1]", EVAL_STRING), P(3, "1")})
        .Command(CMD_FILE_OPERATION, {Text("\"data/table.csv\""),
                                      P(1, "\"out/\" + list[1] + \"/copy.csv\"", EVAL_STRING), P(4, "1")})
        .Command(CMD_FILE_QUERY, {P(1, "\"OUT/beta/COPY.csv\"", EVAL_STRING), P(4, "1"), P(7, "&j")})
        .Command(CMD_FILE_QUERY, {P(1, "\"out/beta/copy.csv\"", EVAL_STRING), P(5, "1"), P(7, "&k")})
        .Command(CMD_FILE_QUERY, {P(0, "\"out\"", EVAL_STRING), P(6, "1"), P(7, "&s")})
        .Command(CMD_FILE_OPERATION, {Text("\"save01\""), P(5, "1")})
        // The program has written its file when the command returns.
        .Command(CMD_FILE_OPERATION, {Text("\"stub.sh\""), P(7, "1"), P(8, "\"done\"", EVAL_STRING)})
        .Command(CMD_FILE_QUERY, {P(1, "\"stub.sh.done\"", EVAL_STRING), P(4, "1"), P(7, "a[3]")});
    vmtest::Idle(w);
    gamedata::CompiledGame game = FileGame();
    w.AddTo(game, "start.txt");

    qvtest::GameRunner runner(game);
    // 19 bytes with both \r\n pairs; the copy and the size query are checked against this same
    // string.
    const std::string table = "alpha,Beta\r\ngamma\r\n";
    std::ofstream(runner.folder() / "save01.sd") << "save";
    // An ofstream creates no folders, so Data has to exist before the table is written.
    fs::create_directories(runner.folder() / "Data");
    std::ofstream(runner.folder() / "Data/Table.CSV", std::ios::binary) << table;
    // Called with "done", the script sleeps, then writes "$0.$1", that is stub.sh.done. Without
    // the wait for its end, the query that follows would run during the sleep and leave a[3] at 0.
    std::ofstream(runner.folder() / "stub.sh") << "#!/bin/sh\nsleep 0.1\necho \"$1\" > \"$0.$1\"\n";
    // A file made by ofstream has no execute permission, and the script is started as a program.
    fs::permissions(runner.folder() / "stub.sh", fs::perms::owner_all);
    ASSERT_EQ(runner.Load(), 0);
    runner.Run(3);

    EXPECT_TRUE(runner.Codes().empty()) << runner.FirstText();
    // Three fields are filled and the elements after them stay empty. list[1] is "Beta", yet the
    // folder is looked for as out/beta: the path made from the field is lowercased on disk.
    const std::vector<std::string> fields = {"alpha", "Beta", "gamma", "", "", ""};
    for (int e = 0; e < 6; ++e) EXPECT_EQ(runner.Str(V_LIST, e), fields[e]) << e;
    EXPECT_EQ(runner.Int(vmtest::V_I), 4);
    EXPECT_EQ(Read(runner.folder() / "out/beta/copy.csv"), table);
    EXPECT_EQ(runner.Int(vmtest::V_J), 1);
    EXPECT_EQ(runner.Int(vmtest::V_K), static_cast<int64_t>(table.size()));
    EXPECT_EQ(runner.Str(vmtest::V_S), "");
    EXPECT_FALSE(fs::exists(runner.folder() / "save01.sd"));
    EXPECT_EQ(runner.Int(vmtest::V_A, 3), 1);
}

TEST(FileScripts, AGameExportsALayerItLoadedFromAPack)
{
    // Six pixels of three bytes make 18, not a multiple of 4, so the BMP rows need padding and the
    // test covers it.
    const int32_t width = 6, height = 4;
    std::string bgra;
    // Every pixel differs from the others, so a swapped row, column or channel shows up. All are
    // opaque.
    for (int32_t i = 0; i < width * height; ++i)
        bgra += {static_cast<char>(i * 10), static_cast<char>(200 - i), static_cast<char>(i * 7), '\xFF'};
    gamedata::ScriptWriter w = FileWriter();
    // The picture is asked for without its extension. The two exports share one path apart from
    // case and differ in parameter 12; one .bmp and one .png are expected, so neither overwrites
    // the other.
    w.Command(CMD_LAYER, {P(0, "\"face\"", EVAL_STRING), P(6, "1"), P(33, "\"cg/face\"", EVAL_STRING)})
        .Command(CMD_FILE_OPERATION, {Text("\"Shots/Face\""), P(10, "\"face\"", EVAL_STRING), P(12, "1")})
        .Command(CMD_FILE_OPERATION, {Text("\"shots/face\""), P(10, "\"face\"", EVAL_STRING)});
    vmtest::Idle(w);
    gamedata::CompiledGame game = FileGame();
    w.AddTo(game, "start.txt");

    qvtest::GameRunner runner(game);
    qvtest::LayerTree layers(64, 48);
    fs::create_directories(runner.folder() / "shots");
    // A kcg picture under a PNG name, as packs hold them.
    ASSERT_TRUE(gamedata::WritePack((runner.folder() / "pics.kpf").string(),
                                    {{"cg\\face.png", gamedata::BuildKcg(width, height, bgra).bytes,
                                      gamedata::PackStore::Stored, FTYPE_KCG}}));
    // The pack must be on disk before the survey, and surveyed before the script asks for the
    // picture.
    ASSERT_EQ(Pack_Survey(), 0);
    ASSERT_EQ(runner.Load(), 0);
    runner.Run(3);
    // The pack index outlives the runner, so it is cleared before another test can meet this
    // pack's entries.
    Pack_ResetIndex();
    EXPECT_TRUE(runner.Codes().empty()) << runner.FirstText();

    const std::string bmp = Read(runner.folder() / "shots/face.bmp");
    // Rounds a row up to a multiple of 4: (18 + 3) & ~3 = 20, so the file is 54 + 20 * 4 = 134
    // bytes.
    const size_t rowBytes = (width * 3 + 3) & ~size_t{3};
    ASSERT_EQ(bmp.size(), 54 + rowBytes * height);
    EXPECT_EQ(gamedata::LoadU32(bmp, 18), uint32_t{width});
    // BMP rows run bottom up: picture row 0 starts at 54 + 3 * 20 = 114. Three bytes a pixel are
    // compared, as the 24-bit file has no alpha.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            EXPECT_EQ(bmp.substr(54 + (height - 1 - y) * rowBytes + x * 3, 3),
                      bgra.substr((y * width + x) * 4, 3));

    EXPECT_EQ(shelltest::PngBgra(Read(runner.folder() / "shots/face.png")), bgra);
}

TEST(FileScripts, FailuresStopTheProgramWithTheirReports)
{
    {
        gamedata::ScriptWriter w = FileWriter();
        w.Line(7)
            .Command(CMD_FILE_OPERATION, {Text("\"x\""), P(10, "\"nobody\"", EVAL_STRING)})
            .Set("i", "=", "1");
        vmtest::Idle(w);
        gamedata::CompiledGame game = FileGame();
        // The two %s take the command's name and the layer's path, which comes out with its window
        // in front: W0/nobody.
        game.errorTexts.push_back({101250, "E101250 [%s] レイヤ[%s]がありません。"});
        w.AddTo(game, "start.txt");
        qvtest::GameRunner runner(game);
        qvtest::LayerTree layers(64, 48);
        ASSERT_EQ(runner.Load(), 0);
        // Run returns 0 even though the script failed; the failure shows in Codes and FirstText.
        EXPECT_EQ(runner.Run(3), 0);
        EXPECT_EQ(runner.Codes(), std::vector<int>{101250});
        EXPECT_EQ(runner.FirstText(),
                  At("start.txt", 7) + "E101250 [FileOperation] レイヤ[W0/nobody]がありません。");
        EXPECT_EQ(runner.Int(vmtest::V_I), 0);
        EXPECT_FALSE(fs::exists(runner.folder() / "x.png"));
    }
    {
        gamedata::ScriptWriter w = FileWriter();
        w.Command(CMD_READ_CSV, {Text("\"None.csv\""), P(2, "1"), P(3, "&list")}).Set("i", "=", "1");
        vmtest::Idle(w);
        gamedata::CompiledGame game = FileGame();
        w.AddTo(game, "start.txt");
        qvtest::GameRunner runner(game);
        ASSERT_EQ(runner.Load(), 0);
        EXPECT_EQ(runner.Run(3), 0);
        EXPECT_EQ(runner.Codes(), std::vector<int>{104060});
        // Expected whole, with no script position in front, unlike the first case; the file name
        // appears in lower case.
        EXPECT_EQ(runner.FirstText(), "[none.csv]ファイルが\n存在しません。");
        EXPECT_EQ(runner.Int(vmtest::V_I), 0);
    }
}
