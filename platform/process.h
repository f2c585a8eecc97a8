// Programs started for the author and for scripts: the editor that opens a failing script at
// its line, files opened with the program the desktop gives their type, and that program's
// name; and a program the engine starts and watches until it ends (the development
// compiler).
#pragma once
#include <string>
#include <vector>

// The command that opens `fileUtf8` for editing: the program the author names in $VISUAL or
// $EDITOR (with any arguments written there), else the program of the desktop's default
// handler for the file's type (xdg-mime). Empty when there is none.
std::vector<std::string> Plat_FindAssociatedProgram(const std::string& fileUtf8);

// Starts argv[0] (looked up on PATH) with the other entries as its arguments and does not
// wait for it; the child is reaped in the background. False when it could not be started.
bool Plat_StartProgram(const std::vector<std::string>& argv);

// Opens `target` (a real path, or anything else the desktop opener takes, such as an
// address) as a double-click would: an executable file is started itself with the words of
// `parameters` as its arguments; anything else goes to the desktop's opener
// (g_platDocumentOpener), which takes no parameters. With `wait` the call returns only when
// that process has ended; the opener may hand the document on and end at once. False when
// nothing could be started.
bool Plat_OpenWithProgram(const std::string& target, const std::string& parameters, bool wait);

// The program that opens the file `real`: the file itself when it is executable, else the
// full path of the program of the desktop's default handler for its type (xdg-mime). Empty
// when the file is not there or no program is known.
std::string Plat_FindExecutable(const std::string& real);

// The desktop's opener of documents and addresses; tests point it at a recorder.
extern std::string g_platDocumentOpener;

// A program the engine starts and watches: it is polled, never waited for blindly, so a
// program that dies is noticed at the next poll.
class PlatChildProcess {
public:
    PlatChildProcess() = default;
    // A program still running is stopped (Stop), so none is left behind unwatched.
    ~PlatChildProcess();
    PlatChildProcess(const PlatChildProcess&) = delete;
    PlatChildProcess& operator=(const PlatChildProcess&) = delete;

    // Starts the program at the real path argv[0] (no PATH search) with the other entries
    // as its arguments, in the real folder `folder`, with the engine's environment and
    // standard streams and no other open file. False when it could not be started (also
    // when the file is no program this machine runs).
    bool Start(const std::vector<std::string>& argv, const std::string& folder);
    // True once the program has ended (it is then reaped); never blocks.
    bool Ended();
    // Once ended: true when a signal ended it (a crash, a kill) rather than its own exit.
    bool EndedBySignal() const { return bySignal_; }
    // Asks it to end (SIGTERM), kills it when it is still there after `graceMs`, and reaps
    // it.
    void Stop(int graceMs = 1000);

private:
    int pid_ = -1;
    bool bySignal_ = false;
};
