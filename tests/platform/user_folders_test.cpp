// The folders that stand in for AppData and My Documents, from the XDG settings: absolute
// variables only, the user-dirs.dirs forms its writer produces, the fall-backs.
#include "platform/user_folders.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace {

// Sets or clears environment variables for a scope.
class Env {
public:
    // An empty optional unsets the variable, while an empty string sets it to nothing; the AppData
    // cases rely on that difference.
    void Set(const char* name, std::optional<std::string> value)
    {
        // Only the first call for a name records the old value. A second one would otherwise save
        // what the first had set, and the destructor would put that back.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // The text is copied before the change below, since setenv or unsetenv may invalidate
            // the pointer getenv returned.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Variables that were unset at first are unset again, not left behind as empty strings.
    ~Env()
    {
        for (auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(SpecialFolders, AppDataIsTheXdgDataFolder)
{
    qvtest::TempDir home;
    std::string h = home.path().string();
    struct Case {
        std::optional<std::string> dataHome;
        std::string expected;
    } cases[] = {
        {std::nullopt, h + "/.local/share"},
        {"", h + "/.local/share"},
        {"relative/data", h + "/.local/share"}, // only absolute paths count
        {"/srv/data/", "/srv/data"},
        {"/srv/data", "/srv/data"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so its destructor restores the real environment before the next
        // case starts.
        Env env;
        env.Set("HOME", h);
        env.Set("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(Plat_AppDataFolder(), c.expected) << c.dataHome.value_or("(unset)");
    }
}

TEST(SpecialFolders, DocumentsComeFromUserDirsOrFallBack)
{
    qvtest::TempDir home;
    std::string h = home.path().string();
    struct Case {
        const char* what;
        std::string userDirs; // empty: no file
        bool documentsExists;
        std::string expected;
    } cases[] = {
        {"no file, no Documents folder", "", false, h},
        {"no file, a Documents folder", "", true, h + "/Documents"},
        {"$HOME form", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", false, h + "/Dokumente"},
        {"absolute form", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"/data/docs/\"\n", false,
         "/data/docs"},
        {"escapes", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", false, h + "/My \"Docs\""},
        {"other keys only", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", true, h + "/Documents"},
        {"the last assignment wins", "XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", false,
         h + "/b"},
        {"relative value ignored", "XDG_DOCUMENTS_DIR=\"docs\"\n", false, h},
        {"unquoted value ignored", "XDG_DOCUMENTS_DIR=$HOME/docs\n", false, h},
        {"unterminated value ignored", "XDG_DOCUMENTS_DIR=\"$HOME/docs\n", false, h},
        {"a longer key is another key", "XDG_DOCUMENTS_DIRS=\"$HOME/x\"\n", false, h},
        {"$HOME itself", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", true, h},
    };
    for (const Case& c : cases) {
        // The cases share one home, so both leftovers go first. The Documents folder made for
        // "other keys only", for example, would otherwise turn the fall-back expected by "relative
        // value ignored" from the home folder into h + "/Documents".
        std::filesystem::remove_all(home.path() / ".config");
        std::filesystem::remove_all(home.path() / "Documents");
        if (!c.userDirs.empty()) home.write(".config/user-dirs.dirs", c.userDirs);
        if (c.documentsExists) std::filesystem::create_directories(home.path() / "Documents");
        Env env;
        env.Set("HOME", h);
        // Cleared so that a setting from the tester's own session can't lead the lookup away from
        // .config under the temporary home.
        env.Set("XDG_CONFIG_HOME", std::nullopt);
        // In the "$HOME itself" case a Documents folder exists, yet the home folder is expected: a
        // valid assignment wins over the fall-back.
        EXPECT_EQ(Plat_DocumentsFolder(), c.expected) << c.what;
    }

    // XDG_CONFIG_HOME moves the file.
    std::filesystem::remove_all(home.path() / ".config");
    home.write("elsewhere/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/moved\"\n");
    // The loop's last Env has already restored the real HOME, so it is set again here.
    Env env;
    env.Set("HOME", h);
    env.Set("XDG_CONFIG_HOME", h + "/elsewhere");
    EXPECT_EQ(Plat_DocumentsFolder(), h + "/moved");
}

} // namespace
