#pragma once

#include "service/deploy.h"
#include "service/settings.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace test {

// A play's outcome without the game it started, for tests that look at the files and the message.
inline Expected<void, service::Message>
without_game(Expected<service::StartedGame, service::Message> played) {
    if (!played) return unexpected(played.error());
    return {};
}

// X/launcher/game is the package, X/gta the game folder, X/config the settings base, and the
// game folder's samp.exe is a stand-in that records its start in X/launch.record.
class DeployWorld : public testing::Test {
protected:
    void SetUp() override {
        x.write("gta/gta_sa.exe", "MZ game");
        x.make_folder("launcher/game");
        install_game_stub(game(), record());
    }

    std::string game() const { return x.path("gta"); }
    std::string record() const { return x.path("launch.record"); }
    Expected<service::StartedGame, service::Message> deploy(const std::string& game_folder) const {
        return service::deploy_and_launch(game_folder, x.path("launcher"));
    }
    Expected<service::StartedGame, service::Message> deploy() const { return deploy(game()); }
    // Temporary files of a write, which none of ours may leave behind.
    std::vector<std::string> temporaries() const {
        std::vector<std::string> found;
        for (const auto& entry : x.tree())
            if (entry.find(".valdoro-tmp-") != std::string::npos) found.push_back(entry);
        return found;
    }

    TempFolder x;
    SettingsBase settings_base{x.path("config")};
};

} // namespace test
