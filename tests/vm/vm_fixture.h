// Shared by the script machine's tests: a machine with the writer's default command list,
// error texts and a variable table in memory, every report recorded, helpers to make
// variables, run expressions and describe an instruction's arguments.
#pragma once
#include "foundation/err.h"
#include "include/engine_state.h"
#include "include/project_settings.h"
#include "tests/support/testing.h"
#include "tools/gamedata/compiled_game.h"
#include "tools/gamedata/expr_code.h"
#include "vm/arg.h"
#include "vm/compiled_data.h"
#include "vm/expr.h"
#include "vm/var.h"
#include "vm/vm_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vmtest {

inline const uint8_t* Code(const std::string& bytes)
{
    return reinterpret_cast<const uint8_t*>(bytes.data());
}

inline uint32_t Length(const std::string& bytes)
{
    return static_cast<uint32_t>(bytes.size());
}

// One argument of an instruction: its parameter number, evaluation type, operator byte and
// expression (or, for records whose length field holds something else, that value).
struct Arg {
    uint8_t param;
    uint8_t type;
    std::string code;
    uint8_t op = 0;
    int64_t lengthOverride = -1;
};

class VmTest : public ::testing::Test {
protected:
    VmTest()
    {
        Vm_InitOnce();
        g_stopFlag = 0;
        std::string kve = gamedata::ErrorTextTable(gamedata::DefaultErrorTexts());
        Err_SetTextImage(Image(kve), kve.size());
        LoadCommands(gamedata::DefaultCommandList());
        std::string kvt = gamedata::VarTableFile(1999);
        EXPECT_EQ(Var_ParseVariableTable(Image(kvt), kvt.size()), 0);
        std::string list = gamedata::ScriptListFile({{0, "start.txt", 0}});
        EXPECT_EQ(Script_ParseScriptList(Image(list), list.size()), 0);
        g_exprDeclaring = 0;
        Expr_InstallOpcodes(1);
        g_logicalWidth = 800;
        g_logicalHeight = 600;
    }
    ~VmTest() override
    {
        g_stopFlag = 0;
        g_curInstr = {};
        Var_FreeTable();
    }

    static const uint8_t* Image(const std::string& bytes) { return Code(bytes); }

    void LoadCommands(const std::vector<gamedata::CommandDef>& commands)
    {
        std::string kvc = gamedata::CommandListFile(commands);
        ASSERT_EQ(Script_ParseCommandList(Image(kvc), kvc.size()), 0);
    }

    // Gives variable `id` dimensions and creates it with an initial value.
    void MakeInt(int32_t id, std::vector<int32_t> dims = {}, int64_t initial = 0)
    {
        SetDims(id, dims);
        ASSERT_EQ(Var_CreateInt(id, initial), 0);
    }
    void MakeReal(int32_t id, std::vector<int32_t> dims = {}, double initial = 0.0)
    {
        SetDims(id, dims);
        ASSERT_EQ(Var_CreateReal(id, initial), 0);
    }
    void MakeString(int32_t id, std::vector<int32_t> dims = {}, const std::string& initial = "")
    {
        SetDims(id, dims);
        ASSERT_EQ(Var_CreateString(id, initial.data(), initial.size()), 0);
    }
    static void SetDims(int32_t id, const std::vector<int32_t>& dims)
    {
        VarRecord* rec = Var_Record(id);
        ASSERT_NE(rec, nullptr);
        std::memset(rec->dims, 0, sizeof rec->dims);
        rec->dimCount = static_cast<int8_t>(dims.size());
        for (size_t k = 0; k < dims.size(); ++k) rec->dims[k] = dims[k];
    }

    // Evaluations through the entries the binder uses.
    static int64_t Int(const std::string& code) { return Expr_EvalInt(Code(code), Length(code)); }
    static double Real(const std::string& code) { return Expr_EvalReal(Code(code), Length(code)); }
    static std::string Str(const std::string& code, int mode = EXPR_MODE_STRING_INT)
    {
        char buffer[EXPR_STRING_BYTES];
        int32_t n = (mode == EXPR_MODE_STRING_INT ? Expr_EvalString : Expr_EvalStringReal)(buffer, Code(code),
                                                                                           Length(code));
        EXPECT_EQ(static_cast<size_t>(n), std::strlen(buffer));
        return std::string(buffer, static_cast<size_t>(n));
    }

    // Makes the current instruction from `args`: argument records and an expression region.
    void SetInstruction(const std::vector<Arg>& args)
    {
        records_.clear();
        region_.clear();
        for (const Arg& a : args) {
            uint32_t length = a.lengthOverride >= 0 ? static_cast<uint32_t>(a.lengthOverride)
                                                    : static_cast<uint32_t>(a.code.size());
            uint32_t offset = static_cast<uint32_t>(region_.size());
            uint8_t record[ARG_RECORD_BYTES] = {a.param, 0, a.type, a.op};
            std::memcpy(record + 4, &length, 4);
            std::memcpy(record + 8, &offset, 4);
            records_.append(reinterpret_cast<const char*>(record), sizeof record);
            region_ += a.code;
        }
        g_curInstr.args = Code(records_);
        g_curInstr.argCount = static_cast<int32_t>(args.size());
        g_curInstr.expr = Code(region_);
        g_curInstr.exprSize = Length(region_);
    }

    std::vector<int> Codes() const { return capture_.codes(); }
    const qvtest::ReportCapture::Report& LastReport() const { return capture_.reports().back(); }

    qvtest::ReportCapture capture_;
    std::string records_;
    std::string region_;
};

// Shorthands for building byte code.
inline gamedata::ExprCode E()
{
    return gamedata::ExprCode();
}

} // namespace vmtest
