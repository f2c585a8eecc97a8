// Project folders for the development compiler bridge: the stand-in compiler
// (tests/foundation/stub_compiler.cpp) put where a project keeps its compiler, and the lock
// every test that runs a compiler holds. The shared pages have fixed names for the whole
// machine, so two such tests at once (in this build or another) would meet on them.
#pragma once
#include "tests/support/testing.h" // ScopedEnv, which the bridge tests use

#include <filesystem>
#include <string>

namespace qvtest {

// Held while it lives: no other test anywhere on the machine runs the bridge meanwhile.
class CompilerBridgeLock {
public:
    CompilerBridgeLock();
    ~CompilerBridgeLock();
    CompilerBridgeLock(const CompilerBridgeLock&) = delete;
    CompilerBridgeLock& operator=(const CompilerBridgeLock&) = delete;

private:
    int fd_ = -1;
};

// Puts the stand-in compiler at `game`/System/VIZur/vizur.EXE (the engine finds it whatever
// the case).
void InstallStubCompiler(const std::filesystem::path& game);

// True while a shared-memory object of that name ("/...") exists.
bool SharedObjectExists(const char* name);

} // namespace qvtest
