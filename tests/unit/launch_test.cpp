#include "service/launch.h"
#include "service/profile.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace {

std::string profile_address() {
    const auto& address = service::built_in_profile().address;
    return address.host + ":" + std::to_string(address.port);
}

class Launch : public testing::Test {
protected:
    void SetUp() override {
        x.write("gta/gta_sa.exe", "MZ game");
        test::install_game_stub(game(), record());
    }

    std::string game() const { return x.path("gta"); }
    std::string record() const { return x.path("launch.record"); }
    std::string client() const { return x.path("gta/samp.exe"); }

    test::TempFolder x;
};

TEST_F(Launch, PassesTheServerAddressThenDashC) {
    struct Case {
        const char* name;
        std::optional<std::string> server;
        std::string address;
    } cases[] = {
        // The server profile's address with its port.
        {"unset", std::nullopt, profile_address()},
        {"with a port", "93.184.216.34:7778", "93.184.216.34:7778"},
        {"without a port", "play.valdoro.example", "play.valdoro.example"},
        {"empty", "", ""},
        {"with blanks", "a b\tc", "a b\tc"},
        {"with quotes and backslashes", R"(say "hi"\ x\)", R"(say "hi"\ x\)"},
        {"not ASCII", "сервер:7777", "сервер:7777"},
    };
    for (const auto& c : cases) {
        test::ScopedEnvironment server("VALDORO_SERVER", c.server);
        std::filesystem::remove(test::fs_path(record()));
        ASSERT_TRUE(service::launch_game(game())) << c.name;
        auto launched = test::wait_for_launch(record());
        ASSERT_TRUE(launched) << c.name;
        EXPECT_EQ(launched->command, (std::vector<std::string>{client(), c.address, "-c"}))
            << c.name;
        EXPECT_EQ(launched->working_folder, game()) << c.name;
    }
}

TEST_F(Launch, NeedsSampExeAsAFile) {
    std::filesystem::remove(test::fs_path(client()));
    auto result = service::launch_game(game());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "В папке игры нет samp.exe");

    std::filesystem::create_directory(test::fs_path(client()));
    result = service::launch_game(game());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "В папке игры нет samp.exe");
    EXPECT_FALSE(test::wait_for_launch(record(), std::chrono::milliseconds(200)));
}

} // namespace
