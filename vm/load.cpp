// The machine's start-up: its one-time tables and the load of the compiled data, ending at
// the thread "SYSTEM" pointed at the label "SYSTEM_START".
#include "foundation/err.h"
#include "foundation/tree.h"
#include "include/report_hooks.h"
#include "vm/command_table.h"
#include "vm/compiled_data.h"
#include "vm/expr.h"
#include "vm/thread.h"
#include "vm/vm_errors.h"

#include <cstring>

namespace {

constexpr char START_LABEL[] = "SYSTEM_START";

} // namespace

void Vm_RegisterErrorTexts()
{
    Err_AddFallbackText(VM_ERR_BYTE_CODE, "[内部エラー]\n\n式のバイトコードが壊れています。");
    Err_AddFallbackText(VM_ERR_EXPR_LIMIT,
                        "[内部エラー]\n\n式が複雑すぎます。\n（%sの上限 %d を超えました）");
    Err_AddFallbackText(VM_ERR_DIV_OVERFLOW,
                        "整数の割り算の結果が範囲を超えました。\n（-9223372036854775808 ÷ -1）");
    Err_AddFallbackText(VM_ERR_SYSVAR_PENDING, "[内部エラー]\n\nシステム変数 %d は、まだ読み出せません。");
    Err_AddFallbackText(VM_ERR_ARG_RECORD, "[内部エラー]\n\n命令[%s]の引数 %d は、命令リストにありません。");
    Err_AddFallbackText(VM_ERR_NOT_BUILT, "[内部エラー]\n\n%sは、まだ組み込まれていません。");
    Err_AddFallbackText(VM_ERR_PC_RANGE,
                        "[内部エラー]\n\n実行位置 %u が、スクリプトの命令数 %u を超えました。");
    Err_AddFallbackText(VM_ERR_ARG_SHAPE, "[内部エラー]\n\n命令[%s]の引数の並びが壊れています。");
    // The project settings are read before the error text file: a value they refuse is
    // reported while no game's text can be there yet.
    Err_AddFallbackText(ERR_SETTINGS_VALUE,
                        "[kvbin\\kvcfg.kbn]\nプロジェクト設定の値が正しくありません。\n\n"
                        "画面の幅は 128～8192、高さは 16～8192（両方 0 でデスクトップの大きさ）、\n"
                        "スレッドモードは 0 か 1 です。");
    Err_AddFallbackText(ERR_SETTINGS_TITLE,
                        "[kvbin\\kvcfg.kbn]\nウィンドウのタイトルが長すぎます。\n\nタイトルは 128 バイトまでです。");
}

void Vm_InitOnce()
{
    Expr_InstallEvaluators();
    Expr_InstallOpcodes(1);
    std::memset(g_engineSwitches, 1, sizeof g_engineSwitches);
    Vm_RegisterErrorTexts();
    // Thread nodes carry thread records from the first ones the tree is created with.
    g_treeOwners[TREE_THREADS] = {sizeof(ThreadRecord), nullptr, Vm_AttachFirstThread};
    g_errScriptLocator = Vm_LocateScript;
}

int Vm_LoadCompiledData()
{
    if (Err_LoadTexts() != 0 || Script_LoadCommandList() != 0 || Var_LoadVariableTable() != 0 ||
        Script_LoadScriptList() != 0 || Var_LoadDefinitions() != 0 || Var_InitFromDefinitions(-1) != 0 ||
        Label_LoadLabels() != 0)
        return -1;
    return 0;
}

int Vm_LoadScriptData()
{
    if (Vm_LoadCompiledData() != 0) return -1;
    int32_t label = Label_Find(START_LABEL, sizeof START_LABEL - 1);
    if (label < 0) {
        Err_Reportf(ERR_NO_LABEL, 1, START_LABEL);
        return -1;
    }
    TreeNode* node = g_threadRoot ? Tree_FindPath(g_threadRoot, "SYSTEM", 0) : nullptr;
    if (!node) return -1;
    return Vm_StartThreadAtLabel(node, label);
}
