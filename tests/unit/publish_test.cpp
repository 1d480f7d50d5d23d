// The publishing tool as a server team runs it: the real valdoro_publish and Debian's minisign,
// on packages in a temporary folder.
#include "os/os.h"
#include "service/minisign.h"
#include "service/update_manifest.h"
#include "support/support.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace {

using namespace std::chrono;

// The status is the exit code, or -1 when the command could not be started or did not exit by
// itself. The output holds standard output and standard error together.
struct Ran {
    int status;
    std::string output;
};

// Makes one shell word of any text. A single quote cannot be escaped inside single quotes, so it
// closes them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command line, bounded in time; its exit status and what it wrote.
Ran run(const std::string& command) {
    Ran result{-1, {}};
    // Standard input is empty, so a tool that asks for a password meets the end of input instead
    // of waiting for someone to type. The redirection of standard error lets the tests search the
    // tools' messages.
    FILE* pipe = ::popen(("timeout 60 " + command + " 2>&1 </dev/null").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    // Drains the pipe before closing it, so a command that writes a lot is not cut off. Appending
    // by length keeps zero bytes.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.output.append(buffer, n);
    int status = ::pclose(pipe);
    // pclose gives a wait status, not an exit code, so the code has to be taken out before the
    // tests compare it with 1 or 2.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Gives each test its own folder with a new key pair under "keys", the files to publish under
// "package" and the published result under "out".
class Publish : public ::testing::Test {
protected:
    void SetUp() override {
        // -W makes a secret key without a password, which lets the publishing tool sign with
        // nobody at the keyboard.
        auto made = run("minisign -G -W -p " + quoted(folder_.path("keys/team.pub")) + " -s " +
                        quoted(folder_.path("keys/team.key")));
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // key.
        ASSERT_EQ(made.status, 0) << made.output;
        key_ = *service::read_minisign_key(folder_.read("keys/team.pub"));
    }

    // The key's path travels in the environment. The extra text is appended unquoted on purpose:
    // "--expires-days 7" has to reach the tool as two arguments.
    Ran publish(const std::string& extra = "") {
        return run("env VALDORO_SIGNING_KEY=" + quoted(folder_.path("keys/team.key")) + " " +
                   VALDORO_PUBLISH + " " + quoted(folder_.path("package")) + " " +
                   quoted(folder_.path("out")) + " " + extra);
    }

    // The published manifest, after checking its signature as the launcher and minisign do.
    service::Manifest published() {
        // The signature covers the exact bytes of the file, so the text is checked as read and
        // parsed only afterwards.
        auto text = folder_.read("out/manifest.json");
        auto signature =
            service::read_minisign_signature(folder_.read("out/manifest.json.minisig"));
        EXPECT_TRUE(signature);
        // A function that returns a value cannot use ASSERT, so a failed expectation is followed
        // by an early return. The caller then gets an empty manifest and its own checks run on
        // that.
        if (!signature) return {};
        EXPECT_EQ(service::check_signature(key_, *signature, text), service::SignatureCheck::good);
        // minisign looks for the signature beside the file, under the same name with ".minisig"
        // added.
        auto verified = run("minisign -V -p " + quoted(folder_.path("keys/team.pub")) + " -m " +
                            quoted(folder_.path("out/manifest.json")));
        EXPECT_EQ(verified.status, 0) << verified.output;
        auto manifest = service::read_manifest(text);
        // The message is built only when the check fails, so error() is not called on a manifest
        // that was read.
        EXPECT_TRUE(manifest) << manifest.error();
        if (!manifest) return {};
        // The trusted comment is itself covered by the signature, and it has to name the same
        // version as the manifest, such as "valdoro manifest version 2".
        EXPECT_EQ(signature->trusted_comment,
                  "valdoro manifest version " + std::to_string(manifest->version));
        return *manifest;
    }

    // Every object of the store with what identifies its file on the disk and when it was
    // written.
    std::map<std::string, std::pair<os::EntryId, std::filesystem::file_time_type>> objects() {
        // The key is the file name without its folder. The entry id shows a file that was replaced
        // by a new one, and the write time shows one that was rewritten in place; together they
        // tell whether an object was touched.
        std::map<std::string, std::pair<os::EntryId, std::filesystem::file_time_type>> found;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(folder_.path("out/objects")))
            if (entry.is_regular_file())
                found[entry.path().filename().string()] = {
                    os::attributes(entry.path().string())->id, entry.last_write_time()};
        return found;
    }

    void expect_store_holds(const std::map<std::string, std::string>& package,
                            const service::Manifest& manifest) {
        // With equal counts, looking up each manifest path in the package finds a file that does
        // not belong: at() throws for it and the test fails. A fatal failure here leaves this
        // helper only, not the test that called it.
        ASSERT_EQ(manifest.files.size(), package.size());
        for (const auto& file : manifest.files) {
            const auto& content = package.at(file.path);
            EXPECT_EQ(file.size, content.size()) << file.path;
            EXPECT_EQ(file.sha256, service::sha256(content)) << file.path;
            EXPECT_EQ(folder_.read("out/" + service::object_path(file.sha256)), content)
                << file.path;
        }
    }

    void write_package(const std::map<std::string, std::string>& package) {
        // The old folder goes first. Otherwise a file taken out of the map, as samp.dll is below,
        // would stay on the disk and be published again.
        std::filesystem::remove_all(folder_.path("package"));
        folder_.make_folder("package");
        for (const auto& [path, content] : package)
            folder_.write("package/" + path, content);
    }

    test::TempFolder folder_;
    service::MinisignKey key_{};
};

TEST_F(Publish, TwiceGrowsTheVersionAndKeepsTheObjectsThatDidNotChange) {
    // 1,048,583 bytes, seven past 1 MiB, so the content does not end on a round block. The one
    // different byte gives a position that the content comparison can notice.
    std::string large((1 << 20) + 7, 'g');
    large[4000] = 'h';
    std::map<std::string, std::string> package = {
        {"samp.dll", "client dll"},
        {"models/cars/a.dff", "car a"},
        {"models/gta3.img", large},
        // The same content twice is one object.
        {"cleo/copy.cs", "car a"},
        {"машины/ёж.txt", "кириллица"},
        {"empty.txt", ""},
    };
    write_package(package);
    auto first = publish();
    ASSERT_EQ(first.status, 0) << first.output;
    auto manifest = published();
    EXPECT_EQ(manifest.version, 1u);
    expect_store_holds(package, manifest);
    // Six paths but five contents, since "car a" is stored once for both models/cars/a.dff and
    // cleo/copy.cs.
    EXPECT_EQ(objects().size(), 5u);
    auto created = service::read_utc_time(manifest.created);
    ASSERT_TRUE(created);
    // Ninety days is the term when no option is given. It is measured from the manifest's own
    // creation time, so a slow run does not shift it.
    EXPECT_EQ(manifest.expires - *created, days(90));
    // The creation time must be close to now in either direction; five minutes leave room for a
    // slow machine.
    EXPECT_LE(abs(*created - floor<seconds>(system_clock::now())), minutes(5));
    EXPECT_EQ(manifest.news.size(), 2u);

    // Taken before the second run, so that each object can be compared with itself afterwards.
    auto before = objects();
    package["models/cars/a.dff"] = "car a, tuned";
    package["models/new.dff"] = "new";
    package.erase("samp.dll");
    write_package(package);
    // Publishes into the same output folder, where the first manifest lies, and so gets version 2.
    // The option replaces the term of ninety days.
    auto second = publish("--expires-days 7");
    ASSERT_EQ(second.status, 0) << second.output;
    manifest = published();
    EXPECT_EQ(manifest.version, 2u);
    expect_store_holds(package, manifest);
    EXPECT_EQ(manifest.expires - *service::read_utc_time(manifest.created), days(7));
    auto after = objects();
    // Objects never change once published, and those of the older version stay for players
    // still fetching it.
    for (const auto& [name, identity] : before) {
        // Must come before the lookups: operator[] would insert an empty entry for a missing name,
        // which would also spoil the size check after the loop.
        ASSERT_TRUE(after.contains(name)) << name;
        EXPECT_EQ(after[name].first, identity.first) << name;
        EXPECT_EQ(after[name].second, identity.second) << name;
    }
    // The tuned car and the new model add two objects, from five to seven. The object of the
    // erased samp.dll is still counted.
    EXPECT_EQ(after.size(), before.size() + 2);
}

TEST_F(Publish, ReplacesAnObjectThatDoesNotHoldItsContent) {
    write_package({{"a.txt", "right"}});
    ASSERT_EQ(publish().status, 0);
    auto object = "out/" + service::object_path(service::sha256("right"));
    // "wrong" is as long as "right", so a comparison of sizes would not notice the damage; the
    // content has to be looked at.
    folder_.write(object, "wrong");
    auto again = publish();
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(folder_.read(object), "right");
    // A run that only repairs the store still counts as a publication and raises the version.
    EXPECT_EQ(published().version, 2u);
}

TEST_F(Publish, RefusesAndLeavesThePublishedVersionAsItWas) {
    write_package({{"a.txt", "a"}});
    ASSERT_EQ(publish().status, 0);
    // Kept as the state to return to. The signature is compared with this copy after each refusal.
    const auto manifest = folder_.read("out/manifest.json");
    const auto signature = folder_.read("out/manifest.json.minisig");

    // One refusal: an optional change to the folder, then either a complete command line or just
    // extra arguments for publish(), and a piece of text the tool's output has to contain.
    struct Case {
        const char* what;
        std::function<void(const test::TempFolder&)> prepare;
        std::string command;
        const char* says;
    } cases[] = {
        {"no key",
         {},
         std::string(VALDORO_PUBLISH) + " " + quoted(folder_.path("package")) + " " +
             quoted(folder_.path("out")),
         "VALDORO_SIGNING_KEY"},
        {"a key that is not there",
         {},
         "env VALDORO_SIGNING_KEY=" + quoted(folder_.path("keys/gone.key")) + " " +
             VALDORO_PUBLISH + " " + quoted(folder_.path("package")) + " " +
             quoted(folder_.path("out")),
         "VALDORO_SIGNING_KEY"},
        {"a public key for a secret one",
         {},
         "env VALDORO_SIGNING_KEY=" + quoted(folder_.path("keys/team.pub")) + " " +
             VALDORO_PUBLISH + " " + quoted(folder_.path("package")) + " " +
             quoted(folder_.path("out")),
         "minisign"},
        {"a link",
         [](const test::TempFolder& f) {
             // The target is a regular file of the same package, so it is the link itself that is
             // refused and not a missing target.
             std::filesystem::create_symlink("a.txt", f.path("package/b.txt"));
         },
         "", "link"},
        {"a link to a folder",
         [](const test::TempFolder& f) {
             f.make_folder("elsewhere");
             // This target is a real folder outside the package, whose contents must not be drawn
             // in through the link.
             std::filesystem::create_directory_symlink(f.path("elsewhere"), f.path("package/d"));
         },
         "", "link"},
        {"a named pipe",
         [](const test::TempFolder& f) { ::mkfifo(f.path("package/pipe").c_str(), 0600); }, "",
         "neither a file nor a folder"},
        {"a reserved name",
         [](const test::TempFolder& f) { f.write("package/models/con.txt", ""); }, "",
         "models/con.txt"},
        {"a colon", [](const test::TempFolder& f) { f.write("package/a:b", ""); }, "", "a:b"},
        {"a name ending in a dot", [](const test::TempFolder& f) { f.write("package/a.", ""); }, "",
         "a."},
        {"a name that is not UTF-8", [](const test::TempFolder& f) { f.write("package/\xff", ""); },
         "", "not a path"},
        {"names that differ only in case",
         [](const test::TempFolder& f) { f.write("package/A.TXT", "b"); }, "", "case"},
        {"an expiry of no days", {}, "--expires-days 0", "--expires-days"},
        {"an expiry past ten years", {}, "--expires-days 3651", "--expires-days"},
        {"an expiry that is no number", {}, "--expires-days soon", "--expires-days"},
        {"a manifest in OUT that is not one",
         [](const test::TempFolder& f) { f.write("out/manifest.json", "{\"format\": 9}"); }, "",
         "manifest"},
    };
    for (const auto& c : cases) {
        // Each case starts from the same package and manifest, because the case before may have
        // added files or overwritten the manifest. The preparation comes last so that it is not
        // undone.
        write_package({{"a.txt", "a"}});
        folder_.write("out/manifest.json", manifest);
        if (c.prepare) c.prepare(folder_);
        // Read after the preparation, since the last case puts its own manifest there. What
        // matters is that the tool leaves whatever it found.
        const auto written = folder_.read("out/manifest.json");
        // A command that starts with "env" or a slash is run as it stands; anything else, the
        // empty string included, goes to publish() as extra arguments. The "no key" case therefore
        // needs VALDORO_PUBLISH to be an absolute path.
        auto refused = c.command.starts_with("env") || c.command.starts_with("/")
                           ? run(c.command)
                           : publish(c.command);
        EXPECT_EQ(refused.status, 1) << c.what << ": " << refused.output;
        EXPECT_NE(refused.output.find(c.says), std::string::npos)
            << c.what << ": " << refused.output;
        EXPECT_EQ(folder_.read("out/manifest.json"), written) << c.what;
        EXPECT_EQ(folder_.read("out/manifest.json.minisig"), signature) << c.what;
    }
    // With the output folder left out, the command line itself is incomplete. That has its own
    // status, 2, apart from the 1 of a refused package or option.
    EXPECT_EQ(run(std::string(VALDORO_PUBLISH) + " " + quoted(folder_.path("package"))).status, 2);
}

TEST_F(Publish, TheShippedManifestKeepsAPublishedVersionOfTheSameFiles) {
    write_package({{"a.txt", "a"}, {"models/b.dff", "b"}});
    // Rebuilds the shipped manifest and gives its version. An unreadable manifest gives 999, which
    // matches none of the versions expected below. No signing key is set for this form.
    auto shipped = [&] {
        auto made =
            run(std::string(VALDORO_PUBLISH) + " --shipped " + quoted(folder_.path("package")) +
                " " + quoted(folder_.path("clientupdate/manifest.json")));
        EXPECT_EQ(made.status, 0) << made.output;
        auto manifest = service::read_manifest(folder_.read("clientupdate/manifest.json"));
        EXPECT_TRUE(manifest) << manifest.error();
        return manifest ? manifest->version : 999;
    };
    folder_.make_folder("clientupdate");
    // With no earlier manifest in place the version is 0, below the 1 of a first publication.
    EXPECT_EQ(shipped(), 0u);
    // Published twice so that the kept version is 2, which cannot be confused with a fresh 0 or a
    // first publication.
    ASSERT_EQ(publish().status, 0);
    ASSERT_EQ(publish().status, 0);
    // Puts the published manifest where the shipped one is written. The package still has the same
    // files, so the next call keeps its version.
    folder_.write("clientupdate/manifest.json", folder_.read("out/manifest.json"));
    EXPECT_EQ(shipped(), 2u);
    folder_.write("package/models/b.dff", "changed");
    // One changed file is enough: the contents no longer match version 2, so the manifest goes
    // back to 0.
    EXPECT_EQ(shipped(), 0u);
}

} // namespace
