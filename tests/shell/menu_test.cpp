// The menu commands run from scripts: items made, ordered by their order numbers (with the
// assignment operators), captioned, hidden, greyed and checked, groups as submenus and
// separators, deletions of a node or a whole group, the queries, the errors, the popup
// opened at the pointer and its choice, and a tree too large for one slot.
#include "foundation/tree.h"
#include "include/arg_slots.h"
#include "include/command_codes.h"
#include "include/engine_state.h"
#include "platform/menu.h"
#include "shell/menu.h"
#include "tests/shell/script_game.h"
#include "tests/support/vm_runner.h"
#include "tools/gamedata/script_body.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using gamedata::Param;
using namespace scriptgame;

namespace {


// Runs the commands on a menu tree holding only "M0".
struct MenuRun {
    explicit MenuRun(const std::vector<Cmd>& commands) : runner(GameOf(commands))
    {
        EXPECT_EQ(runner.Load(), 0);
        if (TreeNode* m0 = M0()) Menu_DeleteChildren(m0);
        std::strcpy(g_menuPath, "M0");
        runner.Run(1);
    }
    static TreeNode* M0() { return g_menuRoot ? Tree_FindPath(g_menuRoot, "M0", 1) : nullptr; }
    // The popup menu built from `path` as the platform gets it.
    static std::string Popup(const char* path)
    {
        TreeNode* node = Tree_FindPath(g_menuRoot, path, 2);
        if (!node || Menu_BuildPopupSlot(MENU_SLOT_POPUP, node) != 0) return "(none)";
        return Plat_MenuText(Menu_SlotMenus(MENU_SLOT_POPUP), 1);
    }
    qvtest::GameRunner runner;
};

Cmd Item(const std::string& path, const std::string& caption, int order, std::vector<Param> more = {})
{
    std::vector<Param> params{S(0, path), S(1, caption), {2, std::to_string(order)}};
    params.insert(params.end(), more.begin(), more.end());
    return {CMD_MENU_ITEM_SET, params};
}

} // namespace

TEST(MenuCommands, ItemsOrderCaptionsStatesSubmenusAndSeparators)
{
    MenuRun run({
        Item("c", "&Cut", 3, {{6, "0x100000003"}}),
        Item("a", "&Open", 1, {{6, "11"}}),
        Item("b", "保存", 2, {{5, "1"}, {4, "0"}}),
        Item("sub/", "More", 4),
        Item("sub/x", "Deep", 1, {{6, "99"}}),
        Item("sep/", "", 5),
        Item("sep/hidden", "never", 1),
        Item("gone", "Hidden", 6, {{3, "0"}}),
        Item("lonely/", "Empty group", 7),
        // Order arithmetic on an existing item: 3 - 10 is below 1, so 1 (equal orders keep
        // their insertion order, so c now comes after a).
        {CMD_MENU_ITEM_SET, {S(0, "c"), {2, "10", gamedata::EVAL_INT, ARG_OP_SUB}}},
        // A new caption for an existing item.
        {CMD_MENU_ITEM_SET, {S(0, "a"), S(1, "&Open...")}},
    });
    EXPECT_TRUE(run.runner.Codes().empty()) << run.runner.FirstText();
    EXPECT_EQ(MenuRun::Popup("M0"), reinterpret_cast<const char*>(u8"Open...|Cut|~*保存|More[Deep]|-|Empty group"));
    const PlatMenuSet& set = Menu_SlotMenus(MENU_SLOT_POPUP);
    ASSERT_GE(set[1].items.size(), 2u);
    EXPECT_EQ(set[0].items.size(), 1u);
    EXPECT_EQ(set[0].items[0].caption, "MENUSET");
    EXPECT_EQ(set[1].items[0].id, 11u);
    EXPECT_EQ(set[1].items[1].id, 3u); // the menu keeps the low 32 bits
    EXPECT_EQ(set[1].items[1].caption, "&Cut");
}

TEST(MenuCommands, DeletionsQueriesAndErrors)
{
    MenuRun run({
        Item("a/", "A", 1),
        Item("a/b/", "B", 1),
        Item("a/b/c", "C", 1),
        Item("a/d", "D", 2, {{6, "77"}, {5, "1"}}),
        Item("e", "E", 2),
        // Queries: exists, caption, order, checked, id; a missing item empties its target.
        {CMD_MENU_ITEM_QUERY, {{0, "a[0]"}, S(1, "a/d"), {3, "1"}}},
        {CMD_MENU_ITEM_QUERY, {{0, "&s"}, S(1, "a/d"), {2, "1"}}},
        {CMD_MENU_ITEM_QUERY, {{0, "a[1]"}, S(1, "a/d"), {4, "1"}, {8, "1"}}},
        {CMD_MENU_ITEM_QUERY, {{0, "a[2]"}, S(1, "a/d"), {8, "1"}}},
        {CMD_MENU_ITEM_QUERY, {{0, "a[3]"}, S(1, "a/d"), {7, "1"}}},
        {CMD_MENU_ITEM_QUERY, {{0, "a[4]"}, S(1, "nothing"), {3, "1"}}},
        {CMD_MENU_ITEM_QUERY, {{0, "&r"}, S(1, "a/"), {3, "1"}}},
        // A leaf path deletes the leaf; a group path the group with everything below it.
        {CMD_MENU_ITEM_DELETE, {S(0, "e")}},
        {CMD_MENU_ITEM_DELETE, {S(0, "a/b/")}},
        {CMD_MENU_ITEM_DELETE, {S(0, "nosuch")}},
        {CMD_MENU_NO_OP_FIRST, {}},
        {CMD_MENU_NO_OP_SECOND, {}},
        {CMD_MENU_NO_OP_THIRD, {}},
    });
    EXPECT_TRUE(run.runner.Codes().empty()) << run.runner.FirstText();
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 0), 1);
    EXPECT_EQ(qvtest::GameRunner::Str(V_S), "D");
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 1), 2); // the order, the first given
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 2), 77);
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 3), 1);
    EXPECT_EQ(qvtest::GameRunner::Int(V_A, 4), 0);
    EXPECT_EQ(qvtest::GameRunner::Real(V_R), 1.0);
    EXPECT_EQ(MenuRun::Popup("M0"), "A[*D]");

    struct Case {
        const char* what;
        Cmd command;
        int code;
        std::string text;
    };
    const Case errors[] = {
        {"no caption", {CMD_MENU_ITEM_SET, {S(0, "new"), {2, "1"}}}, 100260, "new"},
        {"no order", {CMD_MENU_ITEM_SET, {S(0, "new"), S(1, "N")}}, 100240, ""},
        {"exists into a string", {CMD_MENU_ITEM_QUERY, {{0, "&s"}, S(1, "a/"), {3, "1"}}}, 101140, ""},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.what);
        MenuRun failed({Item("a/", "A", 1), c.command});
        EXPECT_EQ(failed.runner.Codes(), std::vector<int>{c.code});
        EXPECT_EQ(g_stopFlag, 1);
    }
}

TEST(MenuCommands, APopupOpensAtThePointerAndItsChoiceReachesTheScripts)
{
    Plat_ResetMenuRecord();
    MenuRun run({
        Item("p/", "P", 1),
        Item("p/one", "One", 1, {{6, "5"}}),
        // Without 1 in parameter 1, or for a missing path, nothing opens.
        {CMD_MENU_POPUP, {S(0, "p/"), {1, "0"}}},
        {CMD_MENU_POPUP, {S(0, "missing/"), {1, "1"}}},
    });
    EXPECT_EQ(g_popupMenuSlot, 0);
    MenuRun open({
        Item("p/", "P", 1),
        Item("p/one", "One", 1, {{6, "5"}}),
        {CMD_MENU_POPUP, {S(0, "p/"), {1, "1"}}},
    });
    EXPECT_EQ(g_popupMenuSlot, MENU_SLOT_POPUP);
    Plat_QueueMenuChoice(5);
    EXPECT_EQ(Menu_TrackPopup(MENU_SLOT_POPUP, g_popupPos), 5u);
    EXPECT_EQ(Plat_MenusShown(), std::vector<std::string>{"One"});
    g_popupMenuSlot = 0;
    Plat_ResetMenuRecord();
}

TEST(MenuCommands, ASlotHoldsAtMost128Menus)
{
    // A chain of groups: each opens the next as its submenu.
    for (int depth : {125, 126}) {
        SCOPED_TRACE(depth);
        MenuRun run({});
        TreeNode* node = MenuRun::M0();
        std::string path = "M0/";
        for (int i = 0; i < depth; ++i) {
            path += "g" + std::to_string(i) + "/";
            TreeNode* child = Tree_CreateNode(g_menuRoot, path.substr(0, path.size() - 1).c_str(), 1, 1);
            ASSERT_NE(child, nullptr);
            Tree_AttachMenuItem(child, "G");
            node = child;
        }
        Tree_AttachMenuItem(Tree_CreateNode(g_menuRoot, (path + "leaf").c_str(), 0, 1), "L");
        // The popup's top menu takes entry 0 and M0's menu entry 1: 125 groups fill entries
        // 2..126; the 126th would need entry 127, the 128th menu.
        const int result = Menu_BuildPopupSlot(MENU_SLOT_POPUP, MenuRun::M0());
        EXPECT_EQ(result, depth == 125 ? 0 : -1);
        (void)node;
    }
}
