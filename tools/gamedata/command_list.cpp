// Writes the command list, and the default list of commands the engine's handlers expect.
#include "tools/gamedata/command_list.h"

#include "include/command_codes.h"
#include "tools/gamedata/bytes.h"

#include <cctype>

namespace gamedata {

namespace {

// The standard texts of errno 0..36.
const char* const CRT_TEXTS[37] = {
    "No error",
    "Operation not permitted",
    "No such file or directory",
    "No such process",
    "Interrupted function call",
    "Input/output error",
    "No such device or address",
    "Arg list too long",
    "Exec format error",
    "Bad file descriptor",
    "No child processes",
    "Resource temporarily unavailable",
    "Not enough space",
    "Permission denied",
    "Bad address",
    "Unknown error",
    "Resource device",
    "File exists",
    "Improper link",
    "No such device",
    "Not a directory",
    "Is a directory",
    "Invalid argument",
    "Too many open files in system",
    "Too many open files",
    "Inappropriate I/O control operation",
    "Unknown error",
    "File too large",
    "No space left on device",
    "Invalid seek",
    "Read-only file system",
    "Too many links",
    "Broken pipe",
    "Domain error",
    "Result too large",
    "Unknown error",
    "Resource deadlock avoided",
};

// The name error messages show for a code: its enumerator's name in mixed case
// ("THREAD_START" becomes "ThreadStart", "UNKNOWN_17" "Unknown17").
std::string CommandName(int code)
{
    std::string name;
    bool upper = true;
    for (const char* c = CMD_CODE_NAMES[code]; *c; ++c) {
        if (*c == '_') {
            upper = true;
            continue;
        }
        name += upper ? *c : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        upper = false;
    }
    return name;
}

ParamDef Number(const std::string& name, uint8_t check = 0)
{
    return {name, KIND_NUMBER, check};
}
ParamDef String(const std::string& name)
{
    return {name, KIND_STRING, 0};
}
ParamDef Raw(const std::string& name)
{
    return {name, KIND_RAW, 0};
}
ParamDef Never(const std::string& name)
{
    return {name, KIND_NEVER, 0};
}

// `count` parameters named prefix1, prefix2, ... of one kind.
void AddSeries(std::vector<ParamDef>& params, const std::string& prefix, int count, uint8_t kind)
{
    for (int k = 1; k <= count; ++k) params.push_back({prefix + std::to_string(k), kind, 0});
}

void AddNumbers(std::vector<ParamDef>& params, std::initializer_list<const char*> names)
{
    for (const char* name : names) params.push_back(Number(name));
}

// The argument-only commands: one parameter per check code, value0 .. value28.
std::vector<ParamDef> CheckedValues()
{
    std::vector<ParamDef> params;
    for (int check = 0; check <= 28; ++check)
        params.push_back(Number("value" + std::to_string(check), static_cast<uint8_t>(check)));
    return params;
}

std::vector<ParamDef> CallParams(bool isReturn)
{
    std::vector<ParamDef> params;
    if (!isReturn) params.push_back(String("label"));
    AddSeries(params, "int", 16, KIND_NUMBER);
    AddSeries(params, "real", 16, KIND_RAW);
    AddSeries(params, "str", 16, KIND_STRING);
    return params;
}

// The layer command (1): every property by its parameter number. Parameters the handler
// never reads are of kind 3, as is 14, which acts by being given whatever it holds.
std::vector<ParamDef> LayerParams()
{
    std::vector<ParamDef> params = {String("path"),       Number("number"),
                                    Number("show", 3),    Number("opacity"),
                                    Number("x"),          Number("y"),
                                    Number("order"),      Number("width"),
                                    Number("height"),     Never("unused9"),
                                    Never("unused10"),    Number("texoption"),
                                    Number("texture"),    Number("readback"),
                                    Never("gpudraw"),     Number("x100"),
                                    Number("y100"),       Number("scalex"),
                                    Number("scaley"),     Number("rotate1"),
                                    Number("rotate2"),    Number("rotate3"),
                                    Number("originx"),    Number("originy"),
                                    Number("motionx"),    Number("motiony"),
                                    Number("value3"),     Number("saturation"),
                                    Number("colour"),     Number("userbyte"),
                                    String("partner"),    Number("crossfade"),
                                    Number("keepbuffer"), String("file"),
                                    String("share"),      String("alpha"),
                                    Never("unused36"),    Number("maskthreshold"),
                                    String("mask"),       Number("masknumber"),
                                    Number("maskvague"),  Number("blend", 11),
                                    Never("unused42"),    Number("value1"),
                                    Number("value2")};
    return params;
}

// The layer query (4): a query parameter is tested by its presence; 23 to 25 carry a window
// number; 30 is the variable the answer goes to, 31 and 32 a point or 31 a side.
std::vector<ParamDef> LayerQueryParams()
{
    std::vector<ParamDef> params = {String("path"), Number("number")};
    AddNumbers(params, {"exists", "show", "opacity", "x", "y", "order"});
    params.push_back(Never("unused8"));
    AddNumbers(params, {"maskthreshold", "mask",   "maskvague",    "blend",       "width",       "height",
                        "x100",          "y100",   "scalex",       "scaley",      "motionx",     "motiony",
                        "value3",        "kind",   "windowcolour", "windowalpha", "windowpixel", "colour",
                        "bounds",        "value1", "value2",       "target",      "px",          "py"});
    return params;
}

// The sound command (87): the path, then every setting by its parameter number.
std::vector<ParamDef> SoundParams()
{
    std::vector<ParamDef> params = {String("path"), Number("enabled"), String("file")};
    AddNumbers(params, {"play", "pause", "fade", "start", "loopstart", "end", "loops", "volume", "pan", "speed"});
    return params;
}

// The sound query (89): a query parameter is tested by its presence; 23 is the variable the
// answer goes to.
std::vector<ParamDef> SoundQueryParams()
{
    std::vector<ParamDef> params = {String("path")};
    AddNumbers(params, {"loaded", "enabled", "playing", "paused", "volume", "pan", "speed", "file", "kind",
                        "start", "loopstart", "end", "loops", "played", "position", "length", "channels", "bits",
                        "rate", "levelleft", "levelright", "form", "target"});
    return params;
}

// The file operation (21): presence flags (3 to 7) act by being given; 15 and 16 name a
// preload group 1..4, 0 for none.
std::vector<ParamDef> FileOperationParams()
{
    return {String("file"),         String("destination"), String("folder"), Never("makefolders"),
            Never("copy"),          Never("delete"),       Never("open"),    Never("openwait"),
            String("parameters"),   Number("level"),       String("layer"),  Number("number"),
            Number("bmp"),          Number("png"),         Number("jpeg"),   Number("picturegroup", 7),
            Number("soundgroup", 7)};
}

// Save records (84): the file, the record number 1..1024, the variable or element saved, a
// layer path with its number, then one flag per value type and variable group (5 + 4 x
// (type - 1) + (group - 1)) that selects a group record by being given.
std::vector<ParamDef> SaveRecordsParams()
{
    std::vector<ParamDef> params = {String("file"), Number("number", 16), Number("source"), String("layer"),
                                    Number("layernumber")};
    for (const char* type : {"intgroup", "realgroup", "strgroup"}) AddSeries(params, type, 4, KIND_NEVER);
    return params;
}

// The layer image command (2): the four layers and their numbers, the value and the second
// value (raw: the handler evaluates them), the text, the rectangle and target sizes in
// pixels and hundredths, then one parameter per operation, tested by its presence.
std::vector<ParamDef> LayerImageParams()
{
    std::vector<ParamDef> params = {String("path"),    String("second"),  String("third"),  String("fourth"),
                                    Number("number"),  Number("number2"), Number("number3"), Number("number4"),
                                    Never("unused8"),  Raw("value"),      Raw("value2"),    String("text")};
    AddNumbers(params, {"x1", "y1", "x2", "y2", "width", "height", "x1h", "y1h", "x2h", "y2h", "widthh", "heighth",
                        "nearest", "resize2", "resize3", "resize4", "resize5", "rotate"});
    params.push_back(Never("unused30"));
    AddNumbers(params, {"saturation", "balance", "sepia", "blitover", "blitscaled", "mix", "rule", "differ",
                        "equal", "trim", "canvas", "brightness", "threshold", "flip", "mirror", "mosaic", "blur",
                        "blurh", "blurv", "blurhv", "alphablur", "alphablurhv", "noise", "waveh", "wavev",
                        "wavehv", "negative", "fillrgb", "fillalpha", "fillargb", "swirl", "textslot", "drawtext",
                        "copy", "copyreset", "swap", "swapall", "paste", "capture"});
    return params;
}

// The text style (27): the slot, the face by number or name, then the style values, each
// with its assignment operator; the handler clamps them, so they carry no check.
std::vector<ParamDef> TextStyleParams()
{
    std::vector<ParamDef> params = {Number("slot"), Number("face"), String("facename")};
    AddNumbers(params, {"smooth", "colour", "colour2", "gradient", "rotation", "blend", "size", "height", "bold"});
    return params;
}

// The text style query (28): a face number, one selector, the character measured and the
// variable the answer goes to.
std::vector<ParamDef> TextStyleQueryParams()
{
    std::vector<ParamDef> params = {Number("face")};
    AddNumbers(params, {"facename", "smooth", "colour", "colour2", "gradient", "rotation", "blend", "size",
                        "height", "bold", "count", "zero", "script", "advance", "charheight", "unused16"});
    params.insert(params.end(), {String("char"), Number("target")});
    return params;
}

// The message settings (96): the text layer, the display byte, four advance and four skip
// input codes, the delay, the control operations (tested for the value 1) and the end flags.
std::vector<ParamDef> MessageSetParams()
{
    std::vector<ParamDef> params = {String("layer")};
    AddNumbers(params, {"display", "advance1", "advance2", "advance3", "advance4", "skip1", "skip2", "skip3",
                        "skip4", "delay", "newline", "clear", "newline2", "clear2", "click", "reset",
                        "endnewline", "endclear", "endclick"});
    return params;
}

} // namespace

CommandListOptions::CommandListOptions()
{
    for (int k = 0; k < 256; ++k) keyMap[k] = static_cast<uint8_t>(k);
}

std::vector<CommandDef> DefaultCommandList()
{
    std::vector<CommandDef> list(CMD_SLOTS);
    for (int code = 0; code < CMD_SLOTS; ++code) list[code].name = CommandName(code);
    auto params = [&](int code) -> std::vector<ParamDef>& { return list[code].params; };

    for (int code : {CMD_VALIDATE_ARGUMENTS, CMD_CHECK_ARGUMENTS, CMD_EVALUATE_ARGUMENTS})
        params(code) = CheckedValues();
    params(CMD_LAYER) = LayerParams();
    params(CMD_LAYER_DELETE) = {String("path"), Number("number")};
    params(CMD_LAYER_QUERY) = LayerQueryParams();
    params(CMD_SOUND) = SoundParams();
    params(CMD_SOUND_RELEASE) = {String("path")};
    params(CMD_SOUND_QUERY) = SoundQueryParams();
    params(CMD_READ_CSV) = {String("file"), Never("count"), Never("read"), Number("target")};
    // Message box: caption, text, the initial text and the two answers of the input dialog,
    // the three button sets, the input dialog, its length limit, the default button, the icon.
    std::vector<ParamDef>& box = params(CMD_MESSAGE_BOX);
    box = {String("caption"), String("text")};
    for (int p = 2; p <= 8; ++p) box.push_back(Number("unused" + std::to_string(p)));
    box.insert(box.end(), {String("initial"), Number("textanswer"), Number("answer"), Number("unused12"),
                           Number("okcancel"), Number("yesno"), Number("yesnocancel"), Number("input"),
                           Number("limit", 1), Number("default", 6), Number("icon", 7)});
    params(CMD_END_PROGRAM) = {Number("restart", 3)};
    params(CMD_FRAME_RATE) = {Number("fps", 2), Number("skip")};
    params(CMD_INPUT_DEVICES) = {Number("keyboard"), Number("joystick"), Number("mouse")};
    // Menus: an item's path, caption, order and states; the popup; deletion; the query,
    // whose first given question is answered into the target.
    params(CMD_MENU_ITEM_SET) = {String("path"), String("caption")};
    AddNumbers(params(CMD_MENU_ITEM_SET), {"order", "shown", "enabled", "checked", "id"});
    params(CMD_MENU_POPUP) = {String("path"), Number("open")};
    params(CMD_MENU_ITEM_DELETE) = {String("path")};
    params(CMD_MENU_ITEM_QUERY) = {Number("target"), String("path")};
    AddNumbers(params(CMD_MENU_ITEM_QUERY), {"caption", "exists", "order", "shown", "enabled", "checked", "id"});
    // The desktop: clipboard, cursor, registry, screen options and the tray icon.
    params(CMD_CLIPBOARD_PUT) = {Number("put"), String("text")};
    params(CMD_CLIPBOARD_GET) = {Number("get"), Number("target")};
    params(CMD_MOUSE_CURSOR) = {};
    AddNumbers(params(CMD_MOUSE_CURSOR), {"mode", "idledelay", "onmove", "onbutton", "onwheel", "x", "y", "shape",
                                          "hotx", "hoty"});
    params(CMD_MOUSE_CURSOR).push_back(String("layer"));
    params(CMD_REGISTRY_READ) = {String("key"), String("value"), Number("target")};
    params(CMD_SCREEN_OPTIONS) = {};
    AddNumbers(params(CMD_SCREEN_OPTIONS),
               {"screensaver", "background", "width", "height", "timer1", "timer2", "timer3", "timer4"});
    params(CMD_TRAY_ICON) = {Number("icon"), String("tip"), String("layer"), String("menu")};
    params(CMD_ELSE_BRANCH) = {Number("condition"), Never("next")};
    params(CMD_SET_ENGINE_SWITCHES) = {Number("unused0"), Number("unused1")};
    AddSeries(params(CMD_SET_ENGINE_SWITCHES), "switch", 119, KIND_NUMBER);
    params(CMD_FILE_OPERATION) = FileOperationParams();
    params(CMD_FILE_QUERY) = {String("folder"), String("file"), String("picture"), String("sound"),
                              Never("exists"),  Never("size"),  Never("program"),  Number("target")};
    for (int code : {CMD_DECLARE_REAL, CMD_DECLARE_INT, CMD_DECLARE_STRING})
        params(code) = {Raw("variable"), Raw("initial")};
    params(CMD_JUMP) = {String("label")};
    params(CMD_CALL) = CallParams(false);
    params(CMD_BLOCK_BEGIN) = {Number("condition"), Never("next"), Never("end")};
    for (int code : {CMD_BLOCK_BREAK, CMD_BLOCK_RESTART, CMD_LOOP_BREAK, CMD_LOOP_CONTINUE})
        params(code) = {Number("count")};
    params(CMD_LABEL_EXISTS) = {String("label"), Number("target"), Number("test")};
    params(CMD_ASSIGN) = {Raw("target"), Raw("value")};
    params(CMD_LOOP_BEGIN) = {Number("count"), Never("end")};
    params(CMD_MATH_FUNCTION) = {Number("target"), Raw("x"), Raw("y"), String("text")};
    AddNumbers(params(CMD_MATH_FUNCTION),
               {"sin", "asin", "sinh", "cos", "acos", "cosh", "tan", "atan", "atan2", "tanh", "sqrt", "abs",
                "exp", "log", "log10", "pow", "random", "crc"});
    params(CMD_PROJECT_POSITION) = {Number("ints"), Number("reals")};
    params(CMD_RETURN) = CallParams(true);
    AddNumbers(params(CMD_SCRIPT_FILE_INFO), {"name", "count", "value", "motion", "file", "target"});
    std::vector<ParamDef>& start = params(CMD_THREAD_START);
    start = {String("path"), Number("run1"), Number("run2"), Number("order")};
    AddSeries(start, "int", 10, KIND_NUMBER);
    AddSeries(start, "real", 10, KIND_NUMBER);
    for (int p = 24; p <= 33; ++p) start.push_back(Number("unused" + std::to_string(p)));
    start.insert(start.end(), {String("label"), String("state"), Number("unused36"), Number("extrapass")});
    params(CMD_THREAD_END) = {String("path")};
    params(CMD_THREAD_INFO) = {String("path")};
    AddNumbers(params(CMD_THREAD_INFO), {"target", "exists", "run1", "run2", "order", "file", "script",
                                         "line", "topfile", "topscript", "topline", "message1", "message2",
                                         "unused14", "unused15", "blocks", "calls", "loops", "state"});
    AddNumbers(params(CMD_VARIABLE_OPERATION),
               {"source", "target", "cut", "substring", "start", "count", "convert", "upper", "upper932",
                "lower", "lower932", "fullwidth", "halfwidth", "resize", "insert", "delete", "reinit"});
    for (const char* type : {"intgroup", "realgroup", "strgroup"})
        AddSeries(params(CMD_VARIABLE_OPERATION), type, 4, KIND_NUMBER);
    AddNumbers(params(CMD_VARIABLE_INFO), {"source", "target", "type", "charwidth", "dims"});
    AddSeries(params(CMD_VARIABLE_INFO), "dim", 8, KIND_NUMBER);
    AddNumbers(params(CMD_VARIABLE_INFO), {"length", "search", "intvalue", "realvalue"});
    params(CMD_VARIABLE_INFO).insert(params(CMD_VARIABLE_INFO).end(), {String("strvalue"), Number("from")});
    params(CMD_WAIT) = {Number("frames"), Number("ms")};
    // The window commands: the window number goes unchecked, as the handlers check it
    // themselves; 105's questions act by being given, its answer goes to the target.
    std::vector<ParamDef>& window = params(CMD_WINDOW_SET);
    window = {Number("window"), String("title"), Number("alpha"), Number("show"),
              Number("x"),      Number("y"),     Number("order")};
    AddNumbers(window, {"width", "height", "windowwidth", "windowheight", "foreground", "maxbox",
                        "fullscreen", "minimize", "maximize", "maxallowed", "minallowed", "closemode",
                        "flashcount", "flashinterval"});
    window.insert(window.end(), {String("layerset"), String("menu"), String("region"), String("hittest"),
                                 Number("resizable")});
    params(CMD_WINDOW_HIDE) = {Number("window")};
    params(CMD_WINDOW_INFO) = {Number("window"), Number("target")};
    AddNumbers(params(CMD_WINDOW_INFO),
               {"exists", "alpha", "show", "active", "title", "x", "y", "unused9", "width", "height",
                "clientwidth", "clientheight", "monitor", "fullscreen", "maximized", "minimized"});
    params(CMD_SAVE_RECORDS) = SaveRecordsParams();
    params(CMD_LOAD_SAVE_RECORD) = {String("file"), Number("number", 16), Number("target"), String("layer"),
                                    Number("layernumber")};
    // Dropping pending records (85) and the save command that does nothing (86) take no
    // arguments.
    params(CMD_LAYER_IMAGE) = LayerImageParams();
    params(CMD_TEXT_STYLE) = TextStyleParams();
    params(CMD_TEXT_STYLE_QUERY) = TextStyleQueryParams();
    params(CMD_MESSAGE_SET) = MessageSetParams();
    AddNumbers(params(CMD_MESSAGE_GET),
               {"unused0", "display", "penx", "peny", "clickwait", "endnewline", "endclear", "endclick", "target"});
    // The text is stored literally and the value evaluated by the handler in its own type.
    params(CMD_MESSAGE_APPEND_TEXT) = {Raw("text")};
    params(CMD_MESSAGE_APPEND_VALUE) = {Raw("value")};
    // The multi-frame picture container: the layer, then a file and a frame (107), or the
    // target and the first given of count and the three header values (109).
    params(CMD_FRAME_SET) = {String("path"), Number("number"), String("file"), Number("frame")};
    params(CMD_FRAME_SET_RELEASE) = {String("path"), Number("number")};
    params(CMD_FRAME_SET_INFO) = {String("path"), Number("number"), Number("target"), Never("count"),
                                  Never("value4"),  Never("value5"),  Never("value6")};
    // The Flash host (23 to 25): the file, create, the rectangle with its operators and the
    // user value; the query's nine selectors and its target.
    params(CMD_FLASH_OPEN) = {String("file"), Number("create")};
    AddNumbers(params(CMD_FLASH_OPEN), {"x", "y", "width", "height", "uservalue"});
    AddNumbers(params(CMD_FLASH_QUERY), {"playing", "variable", "x", "y", "width", "height", "frame",
                                         "uservalue", "frames", "target"});
    // Motion players (12, 13): the layer, then the settings by parameter number (20 and 21
    // name a string and a number array); the query's name, target and four selectors.
    params(CMD_MOTION) = {String("path"), Number("number"), Number("persistent"), Never("unused3")};
    AddNumbers(params(CMD_MOTION), {"flag", "ratio1", "ratio2", "ratio3", "effect", "effect1", "effect2", "effect3",
                                    "effect4", "effect5", "trigger"});
    params(CMD_MOTION).push_back(String("timeline"));
    AddNumbers(params(CMD_MOTION), {"play", "stop", "ms", "ratio", "names", "values", "count"});
    params(CMD_MOTION).push_back(String("variables"));
    params(CMD_MOTION_QUERY) = {String("path"), Number("number"), String("name"), Number("target")};
    AddNumbers(params(CMD_MOTION_QUERY), {"state", "playing", "label", "variables"});
    // Movies (71 to 73): the file, play, the rectangle, the volume; the query's selectors, the
    // file probed for its kind, and the target.
    params(CMD_MOVIE) = {String("file"), Number("play")};
    AddNumbers(params(CMD_MOVIE), {"x", "y", "width", "height", "volume"});
    AddNumbers(params(CMD_MOVIE_QUERY), {"playing", "x", "y", "width", "height", "volume"});
    params(CMD_MOVIE_QUERY).insert(params(CMD_MOVIE_QUERY).end(), {String("kind"), Number("target")});
    return list;
}

std::string CommandListFile(const std::vector<CommandDef>& commands, const CommandListOptions& options)
{
    ByteWriter out;
    out.Zeros(8);
    out.U32(static_cast<uint32_t>(commands.size()));
    out.Zeros(4);
    for (const auto& command : commands) {
        out.Bytes(command.name);
        out.U8(0);
        out.U8(static_cast<uint8_t>(command.params.size()));
        for (const auto& param : command.params) {
            out.Bytes(param.name);
            out.U8(0);
            out.U8(param.kind);
            out.U8(param.check);
        }
    }
    for (size_t k = 0; k < 37; ++k) {
        out.Bytes(k < options.crtTexts.size() ? options.crtTexts[k] : std::string(CRT_TEXTS[k]));
        out.U8(0);
    }
    out.Bytes(options.keyMap.data(), options.keyMap.size());
    return out.Take();
}

} // namespace gamedata
