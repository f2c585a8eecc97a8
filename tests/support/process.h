// The real quorva program (or any program) run as a child process, the way a player starts
// it: standard error (and, when asked, standard output) is kept in a file the test reads
// back, standard input is closed off. A child that outlives its time is killed, so no test
// waits for ever.
#pragma once
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qvtest {

// The quorva program of this build.
std::filesystem::path QuorvaPath();

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess(); // kills and reaps a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (a path, or a name looked up on PATH) with the environment of the test
    // changed by `env`: "NAME=value" sets a variable, "-NAME" removes it. Standard error goes
    // to `errFile`, standard output to `outFile` (or nowhere). False when the program cannot
    // be started.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& errFile, const std::filesystem::path& outFile = {});
    // Waits until standard error holds `text`, looking every millisecond (so the wait also
    // times a start-up); false when the child ended or `ms` passed first.
    bool WaitForText(const std::string& text, int ms);
    // Waits up to `ms` for the end: the exit status, or -1 after killing a child that did not
    // end in time (or died of a signal).
    int Wait(int ms);
    bool Running();
    void Signal(int signal);
    // What the child wrote to standard error so far.
    std::string Err() const;
    // Processor time the child used (user + system, ms), known once it was reaped.
    double CpuMs() const { return cpuMs_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int status_ = -1;
    double cpuMs_ = 0;
    std::filesystem::path errFile_;
};

struct RunResult {
    int status = -1; // exit status; -1 when it had to be killed
    std::string err; // standard error, UTF-8
    std::string out; // standard output
    double cpuMs = 0;
};

// Runs `program` (a copy of quorva, say) with `args` under the dummy video driver (plus
// `env`) and waits for its end.
RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}, int timeoutMs = 20000);
// The same with the quorva program of this build.
RunResult RunQuorva(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                    int timeoutMs = 20000);

} // namespace qvtest
