/*
 * Checks how menus are edited and looked up, how a menu choice or a typed key becomes WM_COMMAND,
 * and how key words are parsed. Input enters through the kv::host functions, the test then empties
 * the message queue, and the recording window procedure leaves the messages in Log(). The log is
 * cleared before the part under test, so that window creation does not show in the result.
 */
#include "user_fixture.h"

namespace kv::test {
namespace {

using MenuTest = UserTest;

// Walks the menu by position, so the result shows order as well as content. A separator appears as
// 0.
std::vector<UINT> Ids(HMENU menu) {
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) ids.push_back(GetMenuItemID(menu, i));
    return ids;
}

TEST_F(MenuTest, SystemMenuStartsAsWindows31AndEditsByCommand) {
    HWND main = MakeWindow();
    HMENU sys = GetSystemMenu(main, FALSE);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(Ids(sys),
              (std::vector<UINT>{SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE, 0, SC_TASKLIST}));
    // Deleting by command is unaffected by the positions that shift after each removal. Four of
    // nine entries go and two are appended, which leaves the seven expected below.
    for (UINT id : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) EXPECT_TRUE(DeleteMenu(sys, id, MF_BYCOMMAND));
    EXPECT_FALSE(DeleteMenu(sys, SC_RESTORE, MF_BYCOMMAND));  // already gone
    AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
    AppendMenu(sys, MF_STRING, 112, "Options-Alt+O");
    EXPECT_EQ(Ids(sys), (std::vector<UINT>{SC_MOVE, 0, SC_CLOSE, 0, SC_TASKLIST, 0, 112}));
    char text[32];
    GetMenuString(sys, 112, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Options-Alt+O");
    // Another window still has the standard menu.
    HWND other = MakeWindow("other");
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(other, FALSE)), 9);
}

TEST_F(MenuTest, EnableMenuItemReturnsPreviousStateAndGrayedItemIsRefused) {
    HWND w = MakeWindow("v");
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 201, "&Open");
    AppendMenu(file, MF_STRING | MF_GRAYED, 202, "&Print");
    // For a popup, the id parameter carries the handle of the submenu.
    AppendMenu(bar, MF_POPUP, static_cast<UINT>(reinterpret_cast<std::uintptr_t>(file)), "&File");
    SetMenu(w, bar);
    // The return value is the state before the call. Item 202 was made gray, so this gives
    // MF_GRAYED and enables it; the next call gives MF_ENABLED and grays it again, which the
    // refusal below relies on. Both search from the bar, although the item sits in the popup.
    EXPECT_EQ(EnableMenuItem(bar, 202, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(bar, 202, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    // An unknown id gives -1, which differs from MF_ENABLED, whose value is 0.
    EXPECT_EQ(EnableMenuItem(bar, 999, MF_BYCOMMAND), -1);
    Log().clear();
    EXPECT_FALSE(kv::host::UserChoseMenuItem(w, 202));
    EXPECT_TRUE(kv::host::UserChoseMenuItem(w, 201));
    Drain();
    std::vector<WPARAM> commands;
    for (const Recorded& r : Log())
        if (r.message == WM_COMMAND) commands.push_back(r.wParam);
    EXPECT_EQ(commands, std::vector<WPARAM>{201});
    // The refused choice sends WM_INITMENU too, hence two of them but a single WM_COMMAND.
    ExpectSequence(w, {WM_INITMENU, WM_INITMENU, WM_COMMAND});
}

TEST_F(MenuTest, MenuFromTemplateKeepsPopupsAndStates) {
    RegisterMenuResource({"TESTMENU",
                          {{"&File",
                            0,
                            MF_POPUP,
                            {{"&Open", 10, MF_STRING, {}}, {"", 0, MF_SEPARATOR, {}}, {"E&xit", 11, MF_GRAYED, {}}}}}});
    HMENU menu = LoadMenu(nullptr, "testmenu");
    ASSERT_NE(menu, nullptr);
    HMENU file = GetSubMenu(menu, 0);
    EXPECT_EQ(Ids(file), (std::vector<UINT>{10, 0, 11}));
    // The mask ignores other state bits the item may carry.
    EXPECT_EQ(GetMenuState(menu, 11, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(LoadMenu(nullptr, "NOSUCH"), nullptr);
}

// Alt+"n", F1 and Alt+"o" as the program's table has them.
struct KeyCase {
    // The key in script notation, as ParseKey reads it.
    const char* keys;
    int command;  // 0: no accelerator fires
};

class AcceleratorTest : public UserTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(AcceleratorTest, CharacterEntriesAreCaseSensitive) {
    // The character entries match the exact letter, so 'n' does not answer to N. The F1 entry
    // names a virtual key without a shift flag, so shift+F1 must not fire it.
    RegisterAcceleratorResource({"Korvalen", {{FALT, 'n', 103}, {FVIRTKEY, VK_F1, 104}, {FALT, 'o', 105}}});
    HACCEL table = LoadAccelerators(nullptr, "Korvalen");
    ASSERT_NE(table, nullptr);
    HWND main = MakeWindow();
    HWND view = MakeWindow("view", main);
    kv::host::Key key;
    ASSERT_TRUE(kv::host::ParseKey(GetParam().keys, &key));
    kv::host::UserTypedKey(view, key);  // the focus is elsewhere; commands still reach main
    Log().clear();
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A message that fired an accelerator is used up and must not be dispatched as well.
        if (!TranslateAccelerator(main, table, &msg)) DispatchMessage(&msg);
    }
    std::vector<WPARAM> commands;
    // Counts the commands that reached main, the window given to TranslateAccelerator, and not
    // those of the view that got the key.
    for (const Recorded& r : Log())
        if (r.message == WM_COMMAND && r.hwnd == main) commands.push_back(r.wParam);
    if (GetParam().command)
        EXPECT_EQ(commands, std::vector<WPARAM>{static_cast<WPARAM>(GetParam().command)}) << GetParam().keys;
    else
        EXPECT_TRUE(commands.empty()) << GetParam().keys;
}

INSTANTIATE_TEST_SUITE_P(Keys, AcceleratorTest,
                         ::testing::Values(KeyCase{"alt+n", 103}, KeyCase{"alt+N", 0}, KeyCase{"n", 0},
                                           KeyCase{"F1", 104}, KeyCase{"shift+F1", 0}, KeyCase{"alt+o", 105},
                                           KeyCase{"alt+O", 0}, KeyCase{"F2", 0}));

// Needs no fixture, since parsing is tested without windows. The same k is used throughout, so
// every successful parse must also reset what the one before it set: keyDown goes from true to
// false at "alt+N", and alt is false again at "F1".
TEST(KeyParse, ScriptKeyWordsMakeTheirMessages) {
    kv::host::Key k;
    ASSERT_TRUE(kv::host::ParseKey("alt+n", &k));
    EXPECT_TRUE(k.alt && k.keyDown && k.virtualKey == 'N' && k.ch == 'n');
    ASSERT_TRUE(kv::host::ParseKey("alt+N", &k));
    EXPECT_TRUE(k.alt && !k.keyDown && k.ch == 'N');
    ASSERT_TRUE(kv::host::ParseKey("F1", &k));
    EXPECT_TRUE(!k.alt && k.virtualKey == VK_F1 && k.ch == 0);
    EXPECT_FALSE(kv::host::ParseKey("F13", &k));
    EXPECT_FALSE(kv::host::ParseKey("hyper+x", &k));
    EXPECT_FALSE(kv::host::ParseKey("", &k));
}

}  // namespace
}  // namespace kv::test
