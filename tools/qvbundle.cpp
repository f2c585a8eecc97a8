// qvbundle: ships a game as one executable: a copy of EXECUTABLE with PACK appended behind
// the trailer the engine looks for, and with --preview a screen-saver build.
//   qvbundle [--preview PICTURE.bmp] OUTPUT EXECUTABLE PACK.kpf
// EXECUTABLE is quorva itself or a Windows executable whose "KV_RES" 201 resource holds its
// size; OUTPUT is made executable.
#include "tools/gamedata/appended_game.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

bool ReadAll(const char* path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    gamedata::AppendOptions options;
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--preview") == 0) {
        if (!ReadAll(argv[i + 1], &options.preview)) {
            std::fprintf(stderr, "qvbundle: cannot read %s\n", argv[i + 1]);
            return 1;
        }
        i += 2;
    }
    if (argc - i != 3) {
        std::fprintf(stderr, "usage: qvbundle [--preview PICTURE.bmp] OUTPUT EXECUTABLE PACK.kpf\n");
        return 2;
    }
    std::string exe, pack;
    for (auto [path, into] : {std::pair{argv[i + 1], &exe}, std::pair{argv[i + 2], &pack}}) {
        if (!ReadAll(path, into)) {
            std::fprintf(stderr, "qvbundle: cannot read %s\n", path);
            return 1;
        }
    }
    const std::string out = gamedata::AppendGame(exe, pack, options);
    std::ofstream file(argv[i], std::ios::binary | std::ios::trunc);
    if (!file.write(out.data(), static_cast<std::streamsize>(out.size()))) {
        std::fprintf(stderr, "qvbundle: cannot write %s\n", argv[i]);
        return 1;
    }
    file.close();
    ::chmod(argv[i], 0755);
    return 0;
}
