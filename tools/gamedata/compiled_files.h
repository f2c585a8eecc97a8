// The compiled data files besides the command list, as the script compiler lays them out:
// the variable table header kvbin\kvt.kbn, the script file list kvbin\kvt_list.kbn, the
// variable definitions kvbin\kvv.kbn, the label table kvbin\kvl.kbn with its 256 hash
// buckets, and the project settings kvbin\kvcfg.kbn.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

std::string VarTableFile(uint32_t highestVariable, uint32_t tag = 0, uint32_t version = 486);

struct ScriptEntry {
    uint32_t number;  // script numbers run 0 .. count - 1
    std::string name; // the source file's name, code page 932
    uint32_t value = 0;
};
// Entries in the order given.
std::string ScriptListFile(const std::vector<ScriptEntry>& scripts);

enum VarScope : uint8_t { SCOPE_GLOBAL = 1, SCOPE_LOCAL = 2, SCOPE_GLOBAL_ALSO = 3 };
enum VarTypeCode : uint8_t { TYPE_INT = 1, TYPE_REAL = 2, TYPE_STRING = 3 };

struct VarDef {
    uint16_t number = 0;
    uint8_t type = TYPE_INT;
    std::vector<uint32_t> dims = {}; // up to 8
    int64_t intValue = 0;
    double realValue = 0.0;
    std::string stringExpr = {}; // byte code of the initial value (ExprCode or AssembleExpr)
    uint8_t scope = SCOPE_GLOBAL;
    uint8_t group = 1;
    uint16_t script = 0; // the script a local belongs to
};
std::string VarDefinitionsFile(const std::vector<VarDef>& definitions);

struct LabelDef {
    std::string name;
    uint32_t pc = 0;
    uint16_t script = 0;
    uint8_t blockDepth = 0;
    uint8_t loopDepth = 0;
};
// Sorted by the top byte of each name's hash (stable), with the bucket of each top byte.
std::string LabelTableFile(const std::vector<LabelDef>& labels);

struct ProjectSettings {
    int32_t width = 640; // 0 by 0: the desktop size
    int32_t height = 480;
    uint32_t showAtFirstFrame = 1;
    std::array<uint8_t, 8> pictureOrder{1, 2, 3, 4, 5, 0, 0, 0};
    std::array<uint8_t, 4> soundOrder{1, 2, 0, 0};
    uint32_t threadedMode = 0;
    uint32_t debugMode = 0;
    uint32_t soundMode = 0;
    uint32_t resizable = 0;
    uint32_t framed = 1;
    std::string title = "quorva";
};
std::string ProjectSettingsFile(const ProjectSettings& settings);

} // namespace gamedata
