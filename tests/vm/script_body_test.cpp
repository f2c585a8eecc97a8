// Loading script bodies: file names by script number, loading once, every damaged body
// refused with 104010 naming it, and constant label names resolved at load time.
#include "tests/vm/vm_fixture.h"

#include "foundation/scramble.h"
#include "tools/gamedata/script_body.h"
#include "vm/command_table.h"
#include "vm/script_body.h"
#include "vm/thread.h"

#include <filesystem>

using namespace vmtest;
using gamedata::BodyArg;
using gamedata::BodyInstruction;
using gamedata::ScriptBodyFile;

namespace {

class ScriptBodyTest : public VmTest {
protected:
    // The constructor uses EXPECT because a fatal ASSERT returns from its function, which a
    // constructor cannot do. For the same reason, an ASSERT that fails inside UseScripts or
    // UseLabels leaves that helper alone and the test goes on.
    ScriptBodyTest()
    {
        File_InitScrambleTables();
        std::string kvv = gamedata::VarDefinitionsFile({});
        EXPECT_EQ(Var_ParseDefinitions(Image(kvv), kvv.size()), 0);
        UseScripts(2);
        UseLabels({{"SYSTEM_START"}, {"A", 5}, {"B", 6}});
    }

    // Numbers run from 0 to count - 1, so a count of 2 lists s0.txt and s1.txt, and the number
    // equal to count is the first one out of range.
    void UseScripts(uint32_t count)
    {
        std::vector<gamedata::ScriptEntry> scripts;
        for (uint32_t k = 0; k < count; ++k) scripts.push_back({k, "s" + std::to_string(k) + ".txt"});
        std::string list = gamedata::ScriptListFile(scripts);
        ASSERT_EQ(Script_ParseScriptList(Image(list), list.size()), 0);
    }
    void UseLabels(const std::vector<gamedata::LabelDef>& labels)
    {
        std::string kvl = gamedata::LabelTableFile(labels);
        ASSERT_EQ(Label_ParseLabels(Image(kvl), kvl.size()), 0);
    }

    // No file is read here: the bytes come from the string and the path is what a refusal quotes
    // in its report. The script number is fixed at 0 to match it.
    std::unique_ptr<ScriptBody> Parse(const std::string& file)
    {
        return Script_ParseBody(0, Image(file), file.size(), "kvbin\\kvt00000.kbn");
    }

    // Reads the four bytes at offset 4 of an argument record. They hold the length of the record's
    // expression, or, in a jump resolved at load, the label's number plus LABEL_RESOLVED. The copy
    // avoids reading a uint32_t through a pointer that may not be aligned.
    static uint32_t LengthField(const ScriptBody& body, uint32_t instruction, int record)
    {
        uint32_t v;
        std::memcpy(&v, Script_Args(&body, instruction) + ARG_RECORD_BYTES * record + 4, 4);
        return v;
    }

    // Must stay above here_: members are built in order of declaration and here_ takes its path
    // from this one. Destruction runs the other way, so here_ goes first.
    qvtest::TempDir dir_;
    qvtest::CurrentFolder here_{dir_.path()};
};

// Takes the bytes by value, so the caller's good file stays as it was for the next case. There is
// no range check: at + 4 must not pass the end of the string.
std::string Patched(std::string bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
}

TEST_F(ScriptBodyTest, TheTablesOfABody)
{
    gamedata::ScriptWriter w(0);
    // Three instructions with two, no and two argument records. Line(7) numbers the first and each
    // later one counts up by one, hence 7, 8 and 9 in the checks below.
    w.Line(7).Set("$1000", "=", "1").Command(CMD_UNKNOWN_17).Command(CMD_WAIT, {{0, "1"}, {1, "2"}}, 3);
    auto body = Parse(ScriptBodyFile(w.Instructions()));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->count, 3u);
    EXPECT_EQ(Script_Handler(body.get(), 0), g_cmdTable[54]);
    EXPECT_EQ(Script_Handler(body.get(), 1), Cmd_Unknown); // an unassigned code loads; it fails when it runs
    EXPECT_EQ(Script_ArgCount(body.get(), 2), 2);
    EXPECT_EQ(Script_Operand(body.get(), 2), 3);
    // Records lie back to back, so an instruction's start is the sum of the record counts before
    // it: 0, then 2, then 2 + 0 = 2 for the third.
    EXPECT_EQ(Script_Args(body.get(), 1), Script_Args(body.get(), 0) + 2 * ARG_RECORD_BYTES);
    EXPECT_EQ(Script_Args(body.get(), 2), Script_Args(body.get(), 1)); // no records of its own
    EXPECT_EQ(Script_LineAt(body.get(), 0), 7u);
    EXPECT_EQ(Script_LineAt(body.get(), 2), 9u);
    EXPECT_EQ(Script_LineAt(body.get(), 3), 0u);
    // Unscrambled: the second record's expression is the byte code of 2.
    const uint8_t* second = Script_Args(body.get(), 2) + ARG_RECORD_BYTES;
    uint32_t offset;
    // Offset 8 of a record holds where its expression starts within the body's expression bytes.
    std::memcpy(&offset, second + 8, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body->expr + offset), 4), w.Expr("2"));
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(ScriptBodyTest, DamagedBodiesAreRefused)
{
    gamedata::ScriptWriter w(0);
    w.Set("$1000", "=", "1").Set("$1000", "+=", "\"abc\"").Command(CMD_END_PROGRAM);
    const std::string good = ScriptBodyFile(w.Instructions());
    ASSERT_NE(Parse(good), nullptr);
    // The two assignments have two records each and the end command none: 4 records of 12 bytes,
    // 48 in all.
    const uint32_t n = 3, argBytes = 4 * 12;
    // A body whose second instruction claims more records than the region holds.
    std::vector<BodyInstruction> code = w.Instructions();
    std::string tooMany = ScriptBodyFile(code);
    // The header takes 32 bytes and each instruction 4, so this is byte 1, the record count, of
    // the second instruction. The value is XORed with the key so that unscrambling gives 200 back.
    // The key index is the byte's place within its instruction, not within the region.
    tooMany[32 + 4 + 1] = static_cast<char>(200 ^ g_scriptKey[1]); // 200 records
    std::string badCode = good;
    // Byte 0, the command code, of the third instruction.
    badCode[32 + 8] = static_cast<char>(200 ^ g_scriptKey[0]);
    // Header fields patched here: instruction region size at 12, argument region size at 16, line
    // region size at 24. The size 0xFFFFFFF0 catches a sum that wraps: 32 + 12 + 0xFFFFFFF0 is 28
    // in 32 bits, which would seem to fit in the file. With argBytes - 12 the region has room for
    // three of the four records.
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"no header", good.substr(0, 20)},
        {"instruction region not 4 per instruction", Patched(good, 12, 4 * n + 4)},
        {"line region short", Patched(good, 24, 4 * n - 1)},
        {"regions past the end", good.substr(0, good.size() - 1)},
        {"argument region past the end", Patched(good, 16, 0xFFFFFFF0u)},
        {"records past the argument region", Patched(good, 16, argBytes - 12)},
        {"an instruction with more records", tooMany},
        {"a command code past the table", badCode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reports pile up over the cases, so each refusal is measured as exactly one more than
        // before.
        size_t before = capture_.reports().size();
        EXPECT_EQ(Parse(c.file), nullptr);
        ASSERT_EQ(capture_.reports().size(), before + 1);
        EXPECT_EQ(LastReport().code, ERR_FILE_READ);
        EXPECT_EQ(LastReport().text, "[kvbin\\kvt00000.kbn]ファイルを\n読み込めませんでした。");
        // Cleared so that a stop raised by one case does not carry over into the next.
        g_stopFlag = 0;
    }
}

TEST_F(ScriptBodyTest, ConstantLabelNamesAreResolvedOnce)
{
    // Gives the writer a string variable v with number 1000, so that labels can also be named by
    // an expression that has no value at load time.
    gamedata::ScriptWriter w(0, {{"v", {1000, gamedata::TYPE_STRING}}});
    w.Jump("B").JumpTo("v").Jump("NONE");
    // A call whose label record comes twice (the last one counts), calls of label 0 ("A",
    // which its record's two bytes cannot tell from none) and of another, and a call whose
    // label is a variable's text.
    BodyInstruction call{
        44, 0, {{0, 3, 0, w.Expr("\"A\"")}, {1, 1, 0, w.Expr("5")}, {0, 3, 0, w.Expr("\"B\"")}}};
    // Instruction numbers used below: 0 to 2 are the jumps to B, v and NONE, 3 is the raw call,
    // and 4 to 7 are the calls of SYSTEM_START, v, A and NONE.
    w.Raw(call).Call("SYSTEM_START").CallTo("v").Call("A").Call("NONE");
    auto body = Parse(ScriptBodyFile(w.Instructions()));
    ASSERT_NE(body, nullptr);
    const uint32_t b = static_cast<uint32_t>(Label_Find("B", 1));
    EXPECT_EQ(LengthField(*body, 0, 0), b + LABEL_RESOLVED);
    EXPECT_EQ(LengthField(*body, 1, 0), w.Expr("v").size()); // a variable: at run time
    // An unknown name keeps its expression length, and loading reports nothing; the lookup is left
    // to the moment the jump runs.
    EXPECT_EQ(LengthField(*body, 2, 0), w.Expr("\"NONE\"").size());
    // In a call's label record, bytes 2 and 3 hold the label's number after the load, low byte
    // first, where the record's type stood before.
    auto labelBytes = [&](uint32_t instruction, int record) {
        const uint8_t* r = Script_Args(body.get(), instruction) + ARG_RECORD_BYTES * record;
        return static_cast<uint32_t>(r[2] | r[3] << 8);
    };
    EXPECT_EQ(labelBytes(3, 0), static_cast<uint32_t>(Label_Find("A", 1)));
    EXPECT_EQ(labelBytes(3, 1), 1u); // not a label record: its type byte stays
    EXPECT_EQ(labelBytes(3, 2), b);
    const int32_t start = Label_Find("SYSTEM_START", 12);
    EXPECT_EQ(labelBytes(4, 0), start > 0 ? static_cast<uint32_t>(start) : 0u);
    // A label that is not a constant leaves 0 here, the same bytes as label 0. Script_CallLabel is
    // what tells the two apart: below it gives -1 for this call and 0 for the call of A.
    EXPECT_EQ(labelBytes(5, 0), 0u);
    // Every constant name is resolved, whatever its label's number; names that are not
    // constants, or no label's, are looked up when the call runs.
    ASSERT_EQ(Label_Find("A", 1), 0);
    const struct {
        uint32_t pc;
        // The last entry asks about instruction 0, a jump: its label is resolved, but it is not a
        // call, so the answer is -1.
        int32_t label;
    } calls[] = {{3, static_cast<int32_t>(b)}, {4, start}, {5, -1}, {6, 0}, {7, -1}, {0, -1}};
    for (const auto& c : calls) EXPECT_EQ(Script_CallLabel(body.get(), c.pc), c.label) << c.pc;
    EXPECT_TRUE(capture_.reports().empty());
    // Variables are read again after the load.
    MakeInt(1000, {}, 5);
    EXPECT_EQ(Int(E().Var(1000)), 5);
    EXPECT_TRUE(capture_.reports().empty());
}

TEST_F(ScriptBodyTest, ACallOfALabelPastSixteenBitsIsResolvedAtLoad)
{
    std::vector<gamedata::LabelDef> labels;
    // 70000 distinct labels outnumber the 65536 values that two bytes can hold.
    for (int k = 0; k < 70000; ++k) labels.push_back({"L" + std::to_string(k), static_cast<uint32_t>(k)});
    UseLabels(labels);
    std::string high;
    // Searches for a label with a high number instead of assuming that numbers follow the order of
    // the names.
    for (int k = 0; k < 70000 && high.empty(); ++k) {
        std::string name = "L" + std::to_string(k);
        if (Label_Find(name.data(), name.size()) > 0xFFFF) high = name;
    }
    ASSERT_FALSE(high.empty());
    gamedata::ScriptWriter w(0);
    w.Call(high).Jump(high);
    auto body = Parse(ScriptBodyFile(w.Instructions()));
    ASSERT_NE(body, nullptr);
    const uint8_t* r = Script_Args(body.get(), 0);
    // Cutting the number to 16 bits would name another label: 65541, for example, would become 5.
    // The bytes stay 0 and the full number comes from Script_CallLabel.
    EXPECT_EQ(r[2] | r[3] << 8, 0); // not cut to a wrong label
    const int32_t index = Label_Find(high.data(), high.size());
    EXPECT_EQ(Script_CallLabel(body.get(), 0), index);
    // A jump keeps its label in the four-byte length field, so the same number fits there whole.
    EXPECT_EQ(LengthField(*body, 1, 0), static_cast<uint32_t>(index) + LABEL_RESOLVED);
}

TEST_F(ScriptBodyTest, BodiesLoadByNumberOnceAndFailuresAreNotKept)
{
    // Makes 1234 the last valid number and 1235 the first invalid one, both tried below.
    UseScripts(1235);
    gamedata::ScriptWriter w(0);
    w.Command(CMD_END_PROGRAM);
    // The script number is padded to five digits in the file name.
    dir_.write("kvbin/kvt01234.kbn", w.Body());
    dir_.write("kvbin/kvt00007.kbn", w.Body());
    EXPECT_EQ(Script_LoadBody(1234), 1);
    EXPECT_EQ(Script_LoadBody(7), 1);
    const ScriptBody* first = g_scriptBodies[7];
    ASSERT_NE(first, nullptr);
    std::filesystem::remove(dir_.path() / "kvbin/kvt00007.kbn");
    EXPECT_EQ(Script_LoadBody(7), 1); // read once: the file is no longer needed
    EXPECT_EQ(g_scriptBodies[7], first);
    EXPECT_TRUE(capture_.reports().empty());

    // Script 8 is in the list but has no file. Its slot must stay null after a failure, or the
    // second attempt would find something there and not report the missing file again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(Script_LoadBody(8), 0);
        EXPECT_EQ(LastReport().code, ERR_FILE_MISSING);
        EXPECT_EQ(LastReport().text, "[kvbin\\kvt00008.kbn]ファイルが\n存在しません。");
        EXPECT_EQ(g_scriptBodies[8], nullptr);
        g_stopFlag = 0;
    }
    EXPECT_EQ(Script_LoadBody(1235), 0);
    EXPECT_EQ(LastReport().code, ERR_SCRIPT_NUMBER);
    EXPECT_EQ(Script_LoadBody(-1), 0);
}

} // namespace
