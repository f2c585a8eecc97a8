// A whole game's compiled data described in C++: the command list, variables, scripts,
// labels, project settings, error texts and script bodies, turned into the kvbin\ files
// the engine loads, loose in a folder or as pack entries. ScriptWriter (script_body.h)
// describes a script and adds its body and labels.
#pragma once
#include "tools/gamedata/command_list.h"
#include "tools/gamedata/compiled_files.h"
#include "tools/gamedata/error_texts.h"
#include "tools/gamedata/pack_writer.h"

#include <string>
#include <utility>
#include <vector>

namespace gamedata {

// Texts for the codes the script machine reports, each naming its code and showing every
// value the engine passes, so tests and the demo read what went wrong.
std::vector<ErrorText> DefaultErrorTexts();

// A script body kvbin\kvt%05d.kbn, already written (ScriptBodyFile, ScriptWriter).
struct BodyFile {
    uint16_t number;
    std::string bytes;
};

struct CompiledGame {
    std::vector<CommandDef> commands = DefaultCommandList();
    CommandListOptions commandOptions;
    uint32_t highestVariable = 1999;
    uint32_t variableTag = 0;
    std::vector<ScriptEntry> scripts = {{0, "start.txt", 0}};
    std::vector<VarDef> variables;
    std::vector<LabelDef> labels = {{"SYSTEM_START", 0, 0, 0, 0}};
    ProjectSettings settings;
    std::vector<ErrorText> errorTexts = DefaultErrorTexts();
    std::vector<BodyFile> bodies;
    // The game's other files (pictures, sounds), by their game names; they go into the pack
    // beside kvbin\ with their own type bytes, or loose below the folder.
    std::vector<PackFile> dataFiles;

    // Every file by its game name ("kvbin\\kvc.kbn", ...), in load order.
    std::vector<std::pair<std::string, std::string>> Files() const;
    // The same as pack entries, followed by the data files.
    std::vector<PackFile> PackFiles(PackStore store = PackStore::Zlib) const;
    // Writes the files loose below `folder` (kvbin/...); false when one cannot be written.
    bool WriteLoose(const std::string& folder) const;
    // Writes the files into one pack `folder`/`packName`, as a finished game ships them (the
    // engine then runs it without a compiler); false when it cannot be written.
    bool WritePacked(const std::string& folder, const std::string& packName = "data.kpf") const;
};

} // namespace gamedata
