// Child processes for black-box tests (see process.h).
#include "tests/support/process.h"

#include "tests/support/testing.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs programs as child processes through posix_spawn and collects their exit status, processor
// time and output. Start launches the child with its streams redirected to files. Running is the
// only place that reaps it and records status and processor time; Wait and WaitForText poll
// through it. Once the child is gone pid_ is -1, which turns later polls and signals into no-ops.
// RunProgram chains the steps and reads the files before its scratch folder goes away.
extern char** environ;

namespace qvtest {

namespace {

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes)
{
    // The map holds one value per name, so a change replaces the inherited value instead of adding
    // a second entry. With A=1 and B=2 inherited, the changes "A=3" and "-B" leave just "A=3".
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // Splitting at the first '=' lets the value itself contain more of them.
        size_t eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const std::string& change : changes) {
        if (!change.empty() && change[0] == '-') {
            vars.erase(change.substr(1));
            continue;
        }
        size_t eq = change.find('=');
        if (eq != std::string::npos) vars[change.substr(0, eq)] = change.substr(eq + 1);
    }
    std::vector<std::string> out;
    for (auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

void Pause(int ms)
{
    usleep(static_cast<useconds_t>(ms) * 1000);
}

} // namespace

std::filesystem::path QuorvaPath()
{
    return BinaryDir() / "quorva";
}

ChildProcess::~ChildProcess()
{
    // Wait(0) skips the polling loop and kills the child at once if it still runs.
    if (pid_ > 0) Wait(0);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::filesystem::path& errFile, const std::filesystem::path& outFile)
{
    errFile_ = errFile;
    std::vector<std::string> environment = ChildEnvironment(env);
    std::vector<char*> args, envp;
    // The pointers borrow from argv and environment, which must stay alive and unchanged until the
    // spawn call returns.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFile.empty())
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn leaves no usable pid; -1 keeps Running, Signal and the destructor from acting
    // on it.
    if (rc != 0) pid_ = -1;
    return rc == 0;
}

namespace {

std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

std::string ChildProcess::Err() const
{
    return ReadAll(errFile_);
}

bool ChildProcess::Running()
{
    if (pid_ <= 0) return false;
    int status = 0;
    rusage usage{};
    // With WNOHANG the call returns 0 while the child runs. wait4 also delivers the resource usage
    // of this one child.
    pid_t r = wait4(pid_, &status, WNOHANG, &usage);
    if (r == 0) return true;
    if (r == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Seconds and microseconds both become milliseconds: 1 s and 250000 us add up to 1250.
        cpuMs_ = usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 +
                 usage.ru_stime.tv_sec * 1000.0 + usage.ru_stime.tv_usec / 1000.0;
    }
    // A reaped pid may be given to another process, so it must not be polled or signalled again.
    pid_ = -1;
    return false;
}

bool ChildProcess::WaitForText(const std::string& text, int ms)
{
    for (int waited = 0; waited <= ms; ++waited) {
        if (Err().find(text) != std::string::npos) return true;
        // The child may have written the text after the look above and then ended, so the file is
        // read once more.
        if (!Running()) return Err().find(text) != std::string::npos;
        Pause(1);
    }
    return false;
}

int ChildProcess::Wait(int ms)
{
    // The budget counts pauses, not clock time: Wait(25) pauses up to three times, at 0, 10 and
    // 20.
    for (int waited = 0; waited < ms && Running(); waited += 10) Pause(10);
    if (Running()) {
        kill(pid_, SIGKILL);
        while (Running()) Pause(10);
        // Set after the reaping loop, because Running stores a status of its own.
        status_ = -1;
    }
    return status_;
}

void ChildProcess::Signal(int signal)
{
    if (pid_ > 0) kill(pid_, signal);
}

RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, int timeoutMs)
{
    // Declared before the child, so it is destroyed after it and the output files outlast the
    // process.
    TempDir scratch;
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // The caller's entries follow these and are applied later, so they can override or remove the
    // dummy drivers.
    std::vector<std::string> environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    environment.insert(environment.end(), env.begin(), env.end());
    ChildProcess child;
    RunResult result;
    if (!child.Start(argv, environment, scratch.path() / "stderr.txt", scratch.path() / "stdout.txt"))
        return result;
    result.status = child.Wait(timeoutMs);
    result.err = child.Err();
    result.out = ReadAll(scratch.path() / "stdout.txt");
    result.cpuMs = child.CpuMs();
    return result;
}

RunResult RunQuorva(const std::vector<std::string>& args, const std::vector<std::string>& env, int timeoutMs)
{
    return RunProgram(QuorvaPath(), args, env, timeoutMs);
}

} // namespace qvtest
