// A stand-in for a game's development compiler: it speaks the engine's hand-shake from the
// compiler's side and hands back files the game-data writer wrote. Tests put it where a
// project keeps its compiler (system/VIZur/VIZur.exe) and steer it through the environment
// the engine passes on:
//   QV_STUB_FILES   a folder: every file below it is handed back, named as the game names
//                   it ("kvbin\kvc.kbn"); without it no file is
//   QV_STUB_IMAGE   a file whose bytes go onto the result page as they stand instead
//   QV_STUB_COUNT   the file count to announce (default: the files handed back)
//   QV_STUB_SIZE    the result page's size to ask for (default: what the files need)
//   QV_STUB_RESULT  the result byte (default 1: the game may run)
//   QV_STUB_FOLDER  the project folder to leave ("unterminated": 380 bytes without a NUL)
//   QV_STUB_DELAY_MS  time to take before the done flag
//   QV_STUB_MODE    "exit": end with status 3 before the done flag; "crash": be killed
//                   before it; "stall": never finish (saying "stub: stalling as PID");
//                   "crash-late": be killed after the engine made the result page
// It checks what the engine wrote (its argument, version 486, its own folder in the engine's
// spelling) and says on standard error what it did, each line starting "stub: ". The layout
// is written out here on purpose, apart from the engine's header, as the other side of the
// hand-shake sees it.
#include "tools/gamedata/compiler_result.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t PAGE_BYTES = 512;

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

[[noreturn]] void Fail(int status, const std::string& why)
{
    std::fprintf(stderr, "stub: %s\n", why.c_str());
    std::exit(status);
}

std::atomic_ref<uint32_t> Field(uint8_t* page, size_t at)
{
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(page + at));
}

uint8_t* Map(const char* name, size_t* size)
{
    int fd = shm_open(name, O_RDWR, 0);
    if (fd < 0) Fail(6, std::string("cannot open ") + name);
    struct stat st;
    if (fstat(fd, &st) != 0) Fail(6, "cannot stat the page");
    *size = static_cast<size_t>(st.st_size);
    void* view = mmap(nullptr, *size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (view == MAP_FAILED) Fail(6, "cannot map the page");
    return static_cast<uint8_t*>(view);
}

// The files below `folder`, by their game names, in name order.
std::vector<std::pair<std::string, std::string>> FilesBelow(const std::filesystem::path& folder)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string name = std::filesystem::relative(entry.path(), folder).string();
        std::replace(name.begin(), name.end(), '/', '\\');
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::sort(files.begin(), files.end());
    return files;
}

void Sleep(int ms)
{
    usleep(static_cast<useconds_t>(ms) * 1000);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = Env("QV_STUB_MODE");
    if (argc != 2 || std::strcmp(argv[1], "kv") != 0) Fail(4, "unexpected command line");
    size_t pageBytes = 0;
    uint8_t* page = Map("/QUORVACompilerFileMapObject", &pageBytes);
    if (pageBytes != PAGE_BYTES) Fail(4, "hand-shake page of " + std::to_string(pageBytes) + " bytes");
    std::string cwd = std::filesystem::current_path().string();
    std::replace(cwd.begin(), cwd.end(), '/', '\\');
    if (cwd.back() != '\\') cwd += '\\';
    const std::string folder(reinterpret_cast<const char*>(page + 132));
    uint32_t version = 0;
    std::memcpy(&version, page + 128, 4);
    if (version != 486 || folder != cwd) Fail(4, "unexpected hand-shake: version " + std::to_string(version) + ", folder " + folder);

    // The compiled files and what to announce.
    std::string image;
    uint32_t count = 0;
    if (!Env("QV_STUB_IMAGE").empty()) {
        std::ifstream in(Env("QV_STUB_IMAGE"), std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), {});
    } else if (!Env("QV_STUB_FILES").empty()) {
        auto files = FilesBelow(Env("QV_STUB_FILES"));
        count = static_cast<uint32_t>(files.size());
        image = gamedata::CompilerResultImage(files);
    }
    if (!Env("QV_STUB_COUNT").empty()) count = static_cast<uint32_t>(std::stoll(Env("QV_STUB_COUNT")));
    uint32_t size = static_cast<uint32_t>(image.size());
    if (!Env("QV_STUB_SIZE").empty()) size = static_cast<uint32_t>(std::stoull(Env("QV_STUB_SIZE")));
    const std::string result = Env("QV_STUB_RESULT");
    page[12] = static_cast<uint8_t>(result.empty() ? 1 : std::stoi(result));
    std::memcpy(page + 16, &count, 4);
    std::memcpy(page + 20, &size, 4);
    const std::string project = Env("QV_STUB_FOLDER");
    if (project == "unterminated") {
        std::memset(page + 132, 'x', PAGE_BYTES - 132);
    } else if (!project.empty()) {
        std::memset(page + 132, 0, PAGE_BYTES - 132);
        std::memcpy(page + 132, project.c_str(), std::min(project.size(), PAGE_BYTES - 133));
    }

    if (!Env("QV_STUB_DELAY_MS").empty()) Sleep(std::stoi(Env("QV_STUB_DELAY_MS")));
    if (mode == "exit") Fail(3, "failing before the done flag");
    if (mode == "crash") {
        std::fprintf(stderr, "stub: dying before the done flag\n");
        raise(SIGKILL);
    }
    if (mode == "stall") {
        std::fprintf(stderr, "stub: stalling as %d\n", static_cast<int>(getpid()));
        for (;;) pause();
    }
    Field(page, 0).store(1, std::memory_order_release);

    // The engine makes the result page and says so; an engine that went away is not waited
    // for long.
    for (int waited = 0; Field(page, 4).load(std::memory_order_acquire) != 1; waited += 10) {
        if (waited > 20000) Fail(5, "no result page");
        Sleep(10);
    }
    size_t resultBytes = 0;
    uint8_t* out = Map("/QUORVACompilerFileMapObject2", &resultBytes);
    std::fprintf(stderr, "stub: result page of %zu bytes\n", resultBytes);
    if (mode == "crash-late") {
        std::memcpy(out, image.data(), std::min(image.size(), resultBytes) / 2);
        raise(SIGKILL);
    }
    std::memcpy(out, image.data(), std::min(image.size(), resultBytes));
    std::fprintf(stderr, "stub: handed over %u files\n", count);
    return 0;
}
