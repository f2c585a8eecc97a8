// Another copy of the engine for the guard tests. It takes the guards of the program's start
// on the game folder given, as the engine does, and tells by its exit status how far it got:
//   0 both guards passed: it would run;
//   1 the game folder cannot be opened;
//   2 refused by the executable guard (another copy of this executable runs the game);
//   3 refused by the folder guard (another executable runs the game).
// With "--serve DIR" after the game folder it stays, as a running copy does: dummy video, a
// minimised main window, front requests answered. It writes DIR/ready once it listens and
// DIR/front once its window has been restored, and ends when DIR/stop appears (20 s at most).
// With QV_HELPER_RECORD set it only writes its arguments to that file, one a line (the
// restart test).
#include "foundation/foundation.h"
#include "platform/events.h"
#include "platform/instance_guard.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "platform/window.h"
#include "shell/instance.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void Touch(const std::filesystem::path& file)
{
    std::ofstream(file) << "1\n";
}

int Serve(const std::filesystem::path& control)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (Plat_VideoStart() != 0) return 1;
    PlatWindowSpec spec;
    spec.clientWidth = 64;
    spec.clientHeight = 48;
    if (Plat_WindowCreate(0, spec) != 0) return 1;
    Plat_WindowMinimize(0);
    PlatEvent ev;
    while (Plat_NextEvent(&ev)) {
    }
    if (App_ServeActivation() != 0) return 1;
    Plat_ActivationServe();
    Touch(control / "ready");
    bool front = false;
    for (int waited = 0; waited < 20000 && !std::filesystem::exists(control / "stop"); waited += 5) {
        while (Plat_NextEvent(&ev)) {
        }
        if (!front && !(Plat_WindowFlags(0) & PLAT_WINDOW_MINIMIZED)) {
            front = true;
            Touch(control / "front");
        }
        Plat_SleepMs(5);
    }
    Plat_ActivationStop();
    Plat_VideoStop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* record = std::getenv("QV_HELPER_RECORD")) {
        // Written aside and renamed, so a test that sees the file sees it whole.
        const std::string partial = std::string(record) + ".part";
        {
            std::ofstream out(partial);
            for (int i = 0; i < argc; ++i) out << argv[i] << "\n";
        }
        std::filesystem::rename(partial, record);
        return 0;
    }
    std::filesystem::path control;
    if (argc >= 4 && std::string(argv[2]) == "--serve") {
        control = argv[3];
        argc = 2;
    }
    if (Foundation_Init(argc, argv) != 0) return 1;
    if (App_GuardExecutable() != 0) return 2;
    if (App_GuardFolder() != 0) return 3;
    int result = control.empty() ? 0 : Serve(control);
    App_ReleaseMutexes();
    return result;
}
