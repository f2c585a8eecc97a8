// The command codes: every script instruction names its command by a code 0..CMD_SLOTS - 1.
// This is the one list of them; the command table, the handlers, the game-data writer and the
// demo all take their codes from here. Each row X(code, NAME) gives the enumerator CMD_NAME.
// A name follows the slot's handler (CMD_THREAD_START runs Cmd_ThreadStart); slots that run
// Cmd_Ignore are CMD_IGNORE_<code> and unassigned slots CMD_UNKNOWN_<code>. The names games
// show in error messages are not these: they come from the game's command list.
#pragma once
#include <cstdint>

// Keeps the numbering of the script commands in one macro list and derives the rest by expanding
// it with a different row macro each time: the enumerators, the printable names and a plain array
// of the codes. That last array is compared with 0, 1, 2 and so on while compiling, which ties a
// position in the name array to the code of the same row. A new command at the end needs a row, a
// backslash on the row before it and a CMD_SLOTS raised by one. An unassigned code is put to use
// by renaming its row in place, which leaves the other codes unmoved.
#define COMMAND_CODE_LIST(X)                                                                                 \
    X(0, VALIDATE_ARGUMENTS)                                                                                 \
    X(1, LAYER)                                                                                              \
    X(2, LAYER_IMAGE)                                                                                        \
    X(3, LAYER_DELETE)                                                                                       \
    X(4, LAYER_QUERY)                                                                                        \
    X(5, CLIPBOARD_PUT)                                                                                      \
    X(6, CLIPBOARD_GET)                                                                                      \
    X(7, CLIPBOARD_NO_OP)                                                                                    \
    X(8, READ_CSV)                                                                                           \
    X(9, IGNORE_9)                                                                                           \
    X(10, MESSAGE_BOX)                                                                                       \
    X(11, ELSE_BRANCH)                                                                                       \
    X(12, MOTION)                                                                                            \
    X(13, MOTION_QUERY)                                                                                      \
    X(14, END_PROGRAM)                                                                                       \
    X(15, SET_ENGINE_SWITCHES)                                                                               \
    X(16, CHECK_ARGUMENTS)                                                                                   \
    X(17, UNKNOWN_17)                                                                                        \
    X(18, UNKNOWN_18)                                                                                        \
    X(19, UNKNOWN_19)                                                                                        \
    X(20, UNKNOWN_20)                                                                                        \
    X(21, FILE_OPERATION)                                                                                    \
    X(22, FILE_QUERY)                                                                                        \
    X(23, FLASH_OPEN)                                                                                        \
    X(24, FLASH_CLOSE)                                                                                       \
    X(25, FLASH_QUERY)                                                                                       \
    X(26, DECLARE_REAL)                                                                                      \
    X(27, TEXT_STYLE)                                                                                        \
    X(28, TEXT_STYLE_QUERY)                                                                                  \
    X(29, FRAME_RATE)                                                                                        \
    X(30, UNKNOWN_30)                                                                                        \
    X(31, UNKNOWN_31)                                                                                        \
    X(32, UNKNOWN_32)                                                                                        \
    X(33, UNKNOWN_33)                                                                                        \
    X(34, UNKNOWN_34)                                                                                        \
    X(35, UNKNOWN_35)                                                                                        \
    X(36, UNKNOWN_36)                                                                                        \
    X(37, UNKNOWN_37)                                                                                        \
    X(38, UNKNOWN_38)                                                                                        \
    X(39, UNKNOWN_39)                                                                                        \
    X(40, UNKNOWN_40)                                                                                        \
    X(41, UNKNOWN_41)                                                                                        \
    X(42, UNKNOWN_42)                                                                                        \
    X(43, JUMP)                                                                                              \
    X(44, CALL)                                                                                              \
    X(45, BLOCK_BEGIN)                                                                                       \
    X(46, JUMP_TO_BLOCK_END)                                                                                 \
    X(47, BLOCK_BREAK)                                                                                       \
    X(48, BLOCK_RESTART)                                                                                     \
    X(49, BLOCK_END)                                                                                         \
    X(50, INPUT_DEVICES)                                                                                     \
    X(51, DECLARE_INT)                                                                                       \
    X(52, IGNORE_52)                                                                                         \
    X(53, LABEL_EXISTS)                                                                                      \
    X(54, ASSIGN)                                                                                            \
    X(55, LOAD_SAVE_RECORD)                                                                                  \
    X(56, LOOP_BEGIN)                                                                                        \
    X(57, LOOP_BREAK)                                                                                        \
    X(58, LOOP_CONTINUE)                                                                                     \
    X(59, LOOP_END)                                                                                          \
    X(60, UNKNOWN_60)                                                                                        \
    X(61, MATH_FUNCTION)                                                                                     \
    X(62, PROJECT_POSITION)                                                                                  \
    X(63, MENU_ITEM_SET)                                                                                     \
    X(64, MENU_POPUP)                                                                                        \
    X(65, MENU_ITEM_DELETE)                                                                                  \
    X(66, MENU_ITEM_QUERY)                                                                                   \
    X(67, MENU_NO_OP_FIRST)                                                                                  \
    X(68, MENU_NO_OP_SECOND)                                                                                 \
    X(69, MENU_NO_OP_THIRD)                                                                                  \
    X(70, MOUSE_CURSOR)                                                                                      \
    X(71, MOVIE)                                                                                             \
    X(72, MOVIE_STOP)                                                                                        \
    X(73, MOVIE_QUERY)                                                                                       \
    X(74, REGISTRY_NO_OP)                                                                                    \
    X(75, IGNORE_75)                                                                                         \
    X(76, REGISTRY_READ)                                                                                     \
    X(77, RETURN)                                                                                            \
    X(78, IGNORE_78)                                                                                         \
    X(79, MESSAGE_END)                                                                                       \
    X(80, IGNORE_80)                                                                                         \
    X(81, IGNORE_81)                                                                                         \
    X(82, IGNORE_82)                                                                                         \
    X(83, UNKNOWN_83)                                                                                        \
    X(84, SAVE_RECORDS)                                                                                      \
    X(85, DROP_PENDING_RECORDS)                                                                              \
    X(86, SAVE_NO_OP)                                                                                        \
    X(87, SOUND)                                                                                             \
    X(88, SOUND_RELEASE)                                                                                     \
    X(89, SOUND_QUERY)                                                                                       \
    X(90, DECLARE_STRING)                                                                                    \
    X(91, SCREEN_OPTIONS)                                                                                    \
    X(92, SCRIPT_FILE_INFO)                                                                                  \
    X(93, THREAD_START)                                                                                      \
    X(94, THREAD_END)                                                                                        \
    X(95, THREAD_INFO)                                                                                       \
    X(96, MESSAGE_SET)                                                                                       \
    X(97, MESSAGE_GET)                                                                                       \
    X(98, TRAY_ICON)                                                                                         \
    X(99, EVALUATE_ARGUMENTS)                                                                                \
    X(100, VARIABLE_OPERATION)                                                                               \
    X(101, VARIABLE_INFO)                                                                                    \
    X(102, WAIT)                                                                                             \
    X(103, WINDOW_SET)                                                                                       \
    X(104, WINDOW_HIDE)                                                                                      \
    X(105, WINDOW_INFO)                                                                                      \
    X(106, MESSAGE_APPEND_TEXT)                                                                              \
    X(107, FRAME_SET)                                                                                        \
    X(108, FRAME_SET_RELEASE)                                                                                \
    X(109, FRAME_SET_INFO)                                                                                   \
    X(110, MESSAGE_APPEND_VALUE)                                                                             \
    X(111, UNKNOWN_111)                                                                                      \
    X(112, UNKNOWN_112)                                                                                      \
    X(113, UNKNOWN_113)                                                                                      \
    X(114, UNKNOWN_114)                                                                                      \
    X(115, UNKNOWN_115)                                                                                      \
    X(116, UNKNOWN_116)                                                                                      \
    X(117, UNKNOWN_117)                                                                                      \
    X(118, UNKNOWN_118)

// Instruction records keep the code in one byte.
enum CommandCode : uint8_t {
// Pastes CMD_ in front of the row's name, so X(93, THREAD_START) becomes CMD_THREAD_START = 93,
// with the comma that separates it from the next row. An operand of ## is not macro-expanded
// first, so a macro that happens to be called SOUND or WAIT in some other header does not alter
// the enumerator. The row macro is removed again right after the enum, while COMMAND_CODE_LIST
// stays defined for files that expand it with rows of their own.
#define COMMAND_CODE_ENUMERATOR(code, name) CMD_##name = code,
    // The values come from the rows and not from counting, so the enum by itself would accept a
    // gap, a swapped pair or two names with one code; the check at the end of the header rules
    // these out. What the enum does enforce is that names are unique, since a repeated enumerator
    // does not compile, and that a code fits its byte: 256 would be rejected. The enumerators land
    // in the enclosing scope next to CMD_SLOTS and CMD_CODE_NAMES, so SLOTS and CODE_NAMES cannot
    // be used as row names.
    COMMAND_CODE_LIST(COMMAND_CODE_ENUMERATOR)
#undef COMMAND_CODE_ENUMERATOR
};

// One more than the highest code: the rows run from 0 to 118, which makes 119. It is written by
// hand and not computed from the list, so the assertion below compares two independent statements
// and a row added or dropped by accident stops the build. A code byte can also hold 119 to 255,
// for which there is no row, so a value has to be below CMD_SLOTS before it may index
// CMD_CODE_NAMES. Being a constant outside the enum, it does not count as a command code itself.
inline constexpr int CMD_SLOTS = 119;

// "THREAD_START" for CMD_THREAD_START, indexed by code.
inline constexpr const char* CMD_CODE_NAMES[] = {
#define COMMAND_CODE_NAME(code, name) #name,
    COMMAND_CODE_LIST(COMMAND_CODE_NAME)
#undef COMMAND_CODE_NAME
};

namespace command_codes_check {
// The codes alone, in the order the rows are written. The enum cannot show that order, because its
// enumerators carry their values wherever they stand, while the name array depends on it entirely.
// The array has no stated size, so its length is the number of rows and can be held against
// CMD_SLOTS. The number inside a name such as IGNORE_52 is not part of this and goes unchecked, so
// it has to be kept equal to the row's code by hand.
inline constexpr int LISTED[] = {
#define COMMAND_CODE_VALUE(code, name) code,
    COMMAND_CODE_LIST(COMMAND_CODE_VALUE)
#undef COMMAND_CODE_VALUE
};
// Walks the positions and wants each one to hold its own number, which finds a gap, a duplicate
// and a wrong order with a single comparison. If the rows of JUMP and CALL changed places,
// LISTED[43] would be 44 and the walk would end there with false. It is constexpr so that the
// assertion below can run it during compilation.
constexpr bool EveryCodeOnceInOrder()
{
    // The bound is CMD_SLOTS and not the length of the array, so the caller must have compared the
    // two first. With fewer rows the index would pass the end, which is not allowed in a constant
    // expression; with more rows the surplus would go unseen.
    for (int i = 0; i < CMD_SLOTS; ++i)
        if (LISTED[i] != i) return false;
    // Reached only when positions 0 to CMD_SLOTS - 1 all matched. Together with an equal length
    // this means the list is exactly 0..118, and so CMD_CODE_NAMES[93] is "THREAD_START".
    return true;
}
// The order of the two conditions matters. With 118 rows the length test fails first and && leaves
// the function uncalled, so the build stops with the message below and not with a complaint about
// an index past the end. With 120 rows the function alone would return true after its 119
// positions, and only the length test notices the extra one. CMD_CODE_NAMES needs no assertion of
// its own, because it is expanded from the same list and has the same length and order. The check
// costs nothing at run time and is repeated in each source file that includes this header.
static_assert(sizeof LISTED / sizeof LISTED[0] == CMD_SLOTS && EveryCodeOnceInOrder(),
              "the command code list must hold every code 0..CMD_SLOTS - 1 once, in order");
} // namespace command_codes_check
