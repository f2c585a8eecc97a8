// Finding and starting programs: the author's editor from environment variables, the
// desktop's handlers from xdg-mime and desktop entries, posix_spawn. Nothing runs through a
// shell, so no file name is ever parsed as a command.
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

std::string g_platDocumentOpener = "xdg-open";

namespace {

// Splits a command written by a person into words: blanks separate, quotes group.
std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote == '"' && i + 1 < text.size()) {
                word += text[++i];
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::vector<char*> ArgvOf(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Runs a helper program and returns its standard output; empty when it cannot run.
std::string RunCapture(const std::vector<std::string>& args)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv = ArgvOf(args);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[512];
        for (;;) {
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
    }
    ::close(fds[0]);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

// The entries of a ":"-separated folder list, empty ones included.
std::vector<std::string> SplitFolderList(const std::string& list)
{
    std::vector<std::string> folders;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t end = list.find(':', pos);
        if (end == std::string::npos) end = list.size();
        folders.push_back(list.substr(pos, end - pos));
        pos = end + 1;
    }
    return folders;
}

std::vector<std::string> DataFolders()
{
    std::vector<std::string> folders;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome) {
        folders.push_back(dataHome);
    } else if (home && *home) {
        folders.push_back(std::string(home) + "/.local/share");
    }
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    for (auto& folder : SplitFolderList((dirs && *dirs) ? dirs : "/usr/local/share:/usr/share"))
        if (!folder.empty()) folders.push_back(folder);
    return folders;
}

// The program and fixed arguments of a desktop entry's Exec line, without its field codes.
std::vector<std::string> DesktopEntryCommand(const std::string& desktopId)
{
    for (const auto& folder : DataFolders()) {
        std::ifstream in(folder + "/applications/" + desktopId);
        if (!in) continue;
        std::string line;
        bool inEntry = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') {
                inEntry = (line == "[Desktop Entry]");
                continue;
            }
            if (!inEntry || line.rfind("Exec=", 0) != 0) continue;
            std::vector<std::string> command;
            for (auto& word : SplitWords(line.substr(5))) {
                if (word.size() == 2 && word[0] == '%') continue; // %f, %U and the like
                std::string unescaped;
                for (size_t i = 0; i < word.size(); ++i) {
                    if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == '%') ++i;
                    unescaped += word[i];
                }
                command.push_back(unescaped);
            }
            return command;
        }
    }
    return {};
}

// The command of the desktop's default handler for the file's type; empty when none.
std::vector<std::string> DefaultHandlerCommand(const std::string& fileUtf8)
{
    std::string type = RunCapture({"xdg-mime", "query", "filetype", fileUtf8});
    if (type.empty()) return {};
    std::string desktopId = RunCapture({"xdg-mime", "query", "default", type});
    if (desktopId.empty()) return {};
    return DesktopEntryCommand(desktopId);
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The full path of a program as the PATH search would find it; a name with a "/" is taken
// as it stands. Empty when there is none.
std::string FindOnPath(const std::string& program)
{
    if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    for (const auto& folder : SplitFolderList((path && *path) ? path : "/usr/local/bin:/usr/bin:/bin")) {
        // An empty entry is the current folder.
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return {};
}

// Starts a program: argv[0] looked up on PATH when `search`, else taken as a path. -1 when
// it could not be started.
pid_t Spawn(const std::vector<std::string>& args, bool search)
{
    if (args.empty()) return -1;
    std::vector<char*> argv = ArgvOf(args);
    pid_t pid = -1;
    int rc = search ? posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ)
                    : posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    return rc == 0 ? pid : -1;
}

void WaitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The child is reaped when it ends, so no zombie stays behind.
void ReapInBackground(pid_t pid)
{
    std::thread([pid] { WaitForExit(pid); }).detach();
}

} // namespace

std::vector<std::string> Plat_FindAssociatedProgram(const std::string& fileUtf8)
{
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            std::vector<std::string> command = SplitWords(value);
            if (!command.empty()) return command;
        }
    }
    return DefaultHandlerCommand(fileUtf8);
}

bool Plat_StartProgram(const std::vector<std::string>& args)
{
    pid_t pid = Spawn(args, true);
    if (pid < 0) return false;
    ReapInBackground(pid);
    return true;
}

bool Plat_OpenWithProgram(const std::string& target, const std::string& parameters, bool wait)
{
    pid_t pid = -1;
    if (IsExecutableFile(target)) {
        std::vector<std::string> args = {target};
        for (auto& word : SplitWords(parameters)) args.push_back(word);
        pid = Spawn(args, false);
    } else {
        pid = Spawn({g_platDocumentOpener, target}, true);
    }
    if (pid < 0) return false;
    if (wait)
        WaitForExit(pid);
    else
        ReapInBackground(pid);
    return true;
}

std::string Plat_FindExecutable(const std::string& real)
{
    struct stat st;
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    if (IsExecutableFile(real)) return real;
    std::vector<std::string> command = DefaultHandlerCommand(real);
    return command.empty() ? std::string() : FindOnPath(command[0]);
}

PlatChildProcess::~PlatChildProcess()
{
    if (pid_ > 0) Stop();
}

bool PlatChildProcess::Start(const std::vector<std::string>& args, const std::string& folder)
{
    if (pid_ > 0 || args.empty()) return false;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    bool ready = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) == 0 &&
                 posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
    std::vector<char*> argv = ArgvOf(args);
    pid_t pid = -1;
    // glibc reports a program that cannot be executed as a failed spawn.
    if (ready && posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid <= 0) return false;
    pid_ = pid;
    bySignal_ = false;
    return true;
}

bool PlatChildProcess::Ended()
{
    if (pid_ <= 0) return true;
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR)) return false;
    // Anything else (also a child reaped elsewhere) is an end.
    bySignal_ = done == pid_ && WIFSIGNALED(status);
    pid_ = -1;
    return true;
}

void PlatChildProcess::Stop(int graceMs)
{
    if (Ended()) return;
    ::kill(pid_, SIGTERM);
    for (int waited = 0; waited < graceMs; waited += 10) {
        if (Ended()) return;
        ::usleep(10000);
    }
    ::kill(pid_, SIGKILL);
    WaitForExit(pid_);
    bySignal_ = true;
    pid_ = -1;
}
