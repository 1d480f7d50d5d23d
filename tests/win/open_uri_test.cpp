// A tile's link on Windows: the page names the entry, the command looks up the profile's URL and
// ShellExecuteExW opens it with "open" (a recording stand-in here), with no error box of its own.
#include "host/command_table.h"
#include "host/reply.h"
#include "open_uri.h"
#include "support/settled.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

struct Asked {
    std::wstring verb;
    std::wstring file;
    ULONG mask;
};

TEST(OpenLink, ShellExecuteOpensTheProfilesUrl) {
    auto profile = service::read_profile(
        R"({"links": {"discord": "https://discord.example/invite/valdoro?from=launcher"},
        "news": [{"tag": "Новое", "title": "Открытие", "link": "https://valdoro.example/новости/1"}]})");
    std::vector<Asked> asked;
    DWORD failure = 0;
    host::CommandContext context{{}, {}, {}};
    context.profile = &profile;
    context.open_uri = [&](const std::string& url) {
        return host::win32::open_uri(url, nullptr, [&](SHELLEXECUTEINFOW* info) {
            asked.push_back({info->lpVerb, info->lpFile, info->fMask});
            if (failure == 0) return TRUE;
            SetLastError(failure);
            return FALSE;
        });
    };
    auto call = [&](const char* entry) {
        return host::envelope(
            test::settled(*host::handle_command("open_link", {{"entry", entry}}, context)));
    };
    EXPECT_EQ(call("discord"), Json({{"ok", nullptr}}));
    EXPECT_EQ(call("news1"), Json({{"ok", nullptr}}));
    EXPECT_EQ(call("vk"), Json({{"err", "Для «vk» в профиле сервера нет ссылки."}}));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].verb, L"open");
    EXPECT_EQ(asked[0].file, L"https://discord.example/invite/valdoro?from=launcher");
    EXPECT_EQ(asked[1].file, L"https://valdoro.example/новости/1");
    EXPECT_TRUE(asked[0].mask & SEE_MASK_FLAG_NO_UI) << "the page tells failures, not the system";

    failure = ERROR_NO_ASSOCIATION;
    auto failed = call("discord");
    ASSERT_TRUE(failed.contains("err"));
    EXPECT_TRUE(failed["err"].get<std::string>().starts_with("не удалось открыть ссылку: "));
    EXPECT_NE(failed["err"].get<std::string>().find("(os error 1155)"), std::string::npos);
}

} // namespace
