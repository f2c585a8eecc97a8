// Shared by the save data tests: the layer fixture (script machine, command list, error texts,
// a layer tree of its own) in a fresh current folder whose save folder is "save\", with no
// record pending before or after a test, helpers that run the save commands, read what they
// wrote, and snapshot every variable and layer so a refused load can be shown to change
// nothing.
#pragma once
#include "foundation/tree.h"
#include "include/player_settings.h"
#include "savedata/save_format.h"
#include "savedata/save_reader.h"
#include "savedata/save_writer.h"
#include "savedata/savedata.h"
#include "tests/layers/layer_fixture.h"
#include "tools/gamedata/bytes.h"
#include "tools/gamedata/save_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace savetest {

namespace fs = std::filesystem;
using layertest::N;
using layertest::S;
using layertest::V;
using vmtest::Arg;
using vmtest::E;

// Parameters of commands 84 and 55.
enum : uint8_t { P_FILE = 0, P_NUMBER = 1, P_VARIABLE = 2, P_LAYER = 3, P_LAYER_NUMBER = 4, P_GROUPS = 5 };

// The group parameter of value type `type` (1..3) and group `group` (1..4).
inline Arg GroupFlag(int type, int group)
{
    return N(static_cast<uint8_t>(P_GROUPS + 4 * (type - 1) + (group - 1)), 1);
}

// One element of a variable as the target of parameter 2 (flat index, one subscript).
inline Arg Element(uint16_t variable, int64_t element)
{
    return {P_VARIABLE, 1, E().Open(variable).Int(element).Close()};
}

inline std::string ReadFile(const fs::path& path)
{
    std::string bytes;
    gamedata::ReadWholeFile(path.string(), &bytes);
    return bytes;
}

inline std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    if (!fs::is_directory(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes in memory as a save file the reader reads.
struct MemorySource {
    std::string bytes;
    SdSource Source() const
    {
        return {this, bytes.size(), [](const void* context, uint64_t at, void* out, size_t length) {
                    const std::string& b = static_cast<const MemorySource*>(context)->bytes;
                    if (at > b.size() || length > b.size() - at) return false;
                    std::memcpy(out, b.data() + at, length);
                    return true;
                }};
    }
};

// Every variable's type, shape and values as text.
inline std::string VarSnapshot()
{
    std::string out;
    for (int32_t v = 0; v < g_varCount; ++v) {
        const VarRecord* r = g_varTable[v];
        if (r->type == VAR_NONE) continue;
        out += std::to_string(v) + ":" + std::to_string(r->type) + "/" + std::to_string(r->dimCount) + "/" +
               std::to_string(r->count) + "=";
        for (int64_t k = 0; k < r->count; ++k) {
            if (r->type == VAR_INT) out += std::to_string(r->ints[k]) + ",";
            if (r->type == VAR_REAL) out.append(reinterpret_cast<const char*>(&r->reals[k]), 8).append(",");
            if (r->type == VAR_STRING) out += std::string(r->strings[k] ? r->strings[k] : "") + ",";
        }
        out += "\n";
    }
    return out;
}

// Every layer's path, priority, size and pixels as text, in path order (a re-created node
// may take another place among siblings of its priority).
inline std::string LayerSnapshot()
{
    std::vector<std::string> lines;
    std::vector<std::pair<const TreeNode*, std::string>> stack = {{g_layerRoot, ""}};
    while (!stack.empty()) {
        const auto [n, parent] = stack.back();
        stack.pop_back();
        std::string line = parent + "/" + (n->name ? n->name : "") + " " + std::to_string(n->priority);
        if (const LayerRecord* r = Layer_Record(const_cast<TreeNode*>(n))) {
            line += " " + std::to_string(r->width) + "x" + std::to_string(r->height) + " ";
            if (r->pixels) line.append(reinterpret_cast<const char*>(r->pixels), 4 * size_t(r->width) * r->height);
        }
        lines.push_back(line);
        for (const TreeNode* c = n->firstChild; c; c = c->nextSibling)
            stack.push_back({c, parent + "/" + (n->name ? n->name : "")});
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

inline std::string Snapshot()
{
    return VarSnapshot() + LayerSnapshot();
}

class SaveTest : public layertest::LayerTest {
protected:
    SaveTest()
    {
        std::strcpy(savedFolder_, g_saveFolder);
        std::strcpy(g_saveFolder, "save\\");
        Sd_DropPending(-1);
        // Reports compose without the error dialog, so the boxes recorded are the commands' own.
        g_errDialogShown = 1;
    }
    ~SaveTest() override
    {
        Sd_DropPending(-1);
        std::strcpy(g_saveFolder, savedFolder_);
    }

    int Save(const std::vector<Arg>& args) { return Run(CMD_SAVE_RECORDS, args); }
    int Load(const std::vector<Arg>& args) { return Run(CMD_LOAD_SAVE_RECORD, args); }
    // Saves one record of `variable` (whole) into a file.
    int SaveVar(const std::string& file, int number, uint16_t variable)
    {
        return Save({S(P_FILE, file), N(P_NUMBER, number), V(P_VARIABLE, variable)});
    }
    int LoadVar(const std::string& file, int number, uint16_t variable)
    {
        return Load({S(P_FILE, file), N(P_NUMBER, number), V(P_VARIABLE, variable)});
    }

    fs::path SaveFolder() const { return dir_.path() / "save"; }
    std::string SaveBytes(const std::string& name) const { return ReadFile(SaveFolder() / name); }
    void PutSave(const std::string& name, const std::string& bytes) const { dir_.write("save/" + name, bytes); }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : capture_.boxes()) texts.push_back(box.text);
        return texts;
    }

    qvtest::TempDir dir_;
    qvtest::CurrentFolder cd_{dir_.path()};

private:
    char savedFolder_[ENGINE_FOLDER_BYTES] = {};
};

} // namespace savetest
