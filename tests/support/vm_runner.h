// A headless runner for compiled games: writes a game the writer describes into a fresh
// folder, loads it as the start-up does (project settings, compiled data, "SYSTEM_START" on
// the thread "SYSTEM") and runs the script passes of frames one by one on the fake clock,
// with every report recorded. It stands in for the start-up and the main loop in tests.
#pragma once
#include "tests/support/testing.h"
#include "tools/gamedata/compiled_game.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

// Empties the script-thread tree back to its first nodes (the unnamed group and "SYSTEM",
// fresh records), creating the trees the first time. Ended threads are freed too.
void FreshThreadTree();

class GameRunner {
public:
    // The clock starts at `startMs` and moves only when told (or when something sleeps).
    explicit GameRunner(const gamedata::CompiledGame& game, uint32_t startMs = 10000);
    ~GameRunner();
    GameRunner(const GameRunner&) = delete;
    GameRunner& operator=(const GameRunner&) = delete;

    // The start-up's part: 0 when the game loaded and "SYSTEM" stands at its start label.
    int Load();
    // One frame's script passes; true while the program goes on (the stop flag is clear).
    bool Frame();
    // Up to `frames` frames, `msPerFrame` apart on the clock; the frames run before the stop.
    int Run(int frames, uint32_t msPerFrame = 0);
    void Advance(uint32_t ms);

    const ReportCapture& capture() const { return capture_; }
    ReportCapture& capture() { return capture_; }
    std::vector<int> Codes() const { return capture_.codes(); }
    // The text of the first report ("" when there is none).
    std::string FirstText() const;
    const std::filesystem::path& folder() const { return dir_.path(); }

    // Variables as the game left them.
    static int64_t Int(int32_t v, int64_t e = 0);
    static double Real(int32_t v, int64_t e = 0);
    static std::string Str(int32_t v, int64_t e = 0);

private:
    TempDir dir_;
    std::unique_ptr<CurrentFolder> here_;
    ReportCapture capture_;
};

} // namespace qvtest
