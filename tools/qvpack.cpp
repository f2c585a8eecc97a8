// qvpack: packs a folder into a pack archive (.kpf) for the engine.
//   qvpack [--stored | --zlib] [--no-recovery] [--version N] OUTPUT.kpf FOLDER
// Every file below FOLDER becomes an entry named by its path relative to FOLDER with "\"
// separators, in code page 932 as the game names it. By default a file is compressed when
// that makes it smaller.
#include "platform/text_codec.h"
#include "tools/gamedata/pack_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: qvpack [--stored | --zlib] [--no-recovery] [--version N] OUTPUT.kpf FOLDER\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    gamedata::PackStore store = gamedata::PackStore::Smaller;
    gamedata::PackOptions options;
    const char* output = nullptr;
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--stored"))
            store = gamedata::PackStore::Stored;
        else if (!std::strcmp(argv[i], "--zlib"))
            store = gamedata::PackStore::Zlib;
        else if (!std::strcmp(argv[i], "--no-recovery"))
            options.recovery = false;
        else if (!std::strcmp(argv[i], "--version") && i + 1 < argc)
            options.version = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (argv[i][0] == '-')
            return Usage();
        else if (!output)
            output = argv[i];
        else if (!folder)
            folder = argv[i];
        else
            return Usage();
    }
    if (!output || !folder) return Usage();

    auto files = gamedata::FilesFromFolder(folder, store,
                                           [](const std::string& disk) { return Plat_Utf8ToCp932(disk); });
    if (std::string problem = gamedata::CheckPackFiles(files); !problem.empty()) {
        std::fprintf(stderr, "qvpack: %s\n", problem.c_str());
        return 1;
    }
    if (!gamedata::WritePack(output, files, options)) {
        std::fprintf(stderr, "qvpack: cannot write %s\n", output);
        return 1;
    }
    std::printf("%s: %zu files\n", output, files.size());
    return 0;
}
