#include "service/deploy.h"

#include "os/os.h"
#include "service/game_folder.h"
#include "service/launch.h"
#include "service/package.h"
#include "service/settings.h"
#include "service/write_rights.h"

#include <algorithm>
#include <array>
#include <future>
#include <vector>

namespace service {
namespace {

// A system error as the user reads it (or, for a copy we refuse, our own description).
using ErrorText = std::string;

// The extra room a deploy takes on the disk at any moment: the files of two batches, one being
// written while the one before it is flushed and put in place. A file larger than this goes
// alone.
constexpr std::uint64_t batch_bytes = 64 << 20;
constexpr std::size_t batch_files = 256;

// One entry of the package where the copy meets it, in the file system's order.
struct Step {
    enum class Kind { folder, file };
    Kind kind;
    std::string from;
    std::string to;
    // Files only: nothing when the source cannot be read, which the copy then reports.
    std::optional<os::Attributes> source;
    // The package's top-level entry it lies under, which a failure names.
    std::string top;
};

struct Plan {
    std::vector<Step> steps;
    Progress totals;
};

// Calls `visit(name)` for every entry of the folder, in the file system's order; the first
// failure, of the listing or of `visit`, ends the walk.
template <class Visit>
Expected<void, ErrorText> for_each_entry(const std::string& folder, Visit visit) {
    auto listing = os::list_folder(folder);
    if (!listing) return unexpected(os::error_text(listing.error()));
    for (;;) {
        auto name = listing->next();
        if (!name) return unexpected(os::error_text(name.error()));
        if (!*name) return {};
        if (auto visited = visit(**name); !visited) return visited;
    }
}

class Planner {
public:
    explicit Planner(Plan& plan) : plan_(plan) {}

    // `open_folders` holds every folder the walk is inside of, on both sides.
    Expected<void, ErrorText> add(const std::string& from, const std::string& to,
                                  const std::string& top, std::vector<os::EntryId> open_folders) {
        auto source = os::attributes(from);
        if (!source || source->kind != os::EntryKind::folder) {
            plan_.steps.push_back({Step::Kind::file, from, to, source, top});
            plan_.totals.files_total += 1;
            plan_.totals.bytes_total += source ? source->size : 0;
            return {};
        }
        if (std::ranges::find(open_folders, source->id) != open_folders.end())
            return unexpected(ErrorText("папка копируется сама в себя"));
        open_folders.push_back(source->id);
        // A target folder that exists already may be the source itself or lie inside it.
        if (auto target = os::attributes(to)) open_folders.push_back(target->id);
        plan_.steps.push_back({Step::Kind::folder, from, to, std::nullopt, top});
        return for_each_entry(from, [&](const std::string& name) {
            return add(os::join(from, name), os::join(to, name), top, open_folders);
        });
    }

private:
    Plan& plan_;
};

std::string copy_failure(const std::string& top, const ErrorText& error) {
    return "копирование \"" + os::folder_text(top) + "\": " + error;
}

// A failed write into the game folder, which says so when the player lacks the rights for it.
Message refused_write(const std::string& top, os::Error error) {
    return service::write_failure(copy_failure(top, os::error_text(error)), error);
}

// A copy reads the package's file and writes the game's; the system's error does not tell which
// side refused.
bool readable(const std::string& path) {
    return os::read_file(path, 0).has_value();
}

// Every entry of the package, walked once before anything is copied, so that progress can be
// told against the whole.
Expected<Plan, Message> plan_package(const std::string& package, const std::string& game) {
    Plan plan;
    Planner planner(plan);
    // A package folder that holds the game folder (the player chose the package's own copy of
    // the game) would be copied into itself.
    std::vector<os::EntryId> inside;
    if (auto game_folder = os::attributes(game)) inside.push_back(game_folder->id);
    Message failure;
    auto walked =
        for_each_entry(package, [&](const std::string& name) -> Expected<void, ErrorText> {
            if (auto added =
                    planner.add(os::join(package, name), os::join(game, name), name, inside);
                !added) {
                failure = copy_failure(name, added.error());
                return unexpected(added.error());
            }
            return {};
        });
    if (!walked) return unexpected(failure.empty() ? walked.error() : failure);
    return plan;
}

// Carries out a plan: folders made, files not in place staged in batches and committed. A full
// batch is flushed and renamed on a thread of its own while the next one is written, so that the
// disk writes the one while the other is copied.
class Copy {
public:
    Copy(const Plan& plan, Check check, const FileWork& work)
        : plan_(plan), check_(check), work_(work) {
        progress_.bytes_total = plan.totals.bytes_total;
        progress_.files_total = plan.totals.files_total;
        counts_.files = plan.totals.files_total;
    }

    Expected<DeployCounts, Message> run() {
        auto copied = copy_all();
        // A batch in flight is finished whatever became of the rest: what it placed stays placed.
        auto finished = finish_commit();
        if (!copied) return unexpected(copied.error());
        if (!finished) return unexpected(finished.error());
        return counts_;
    }

private:
    struct Staged {
        const Step* step;
    };

    // A batch whose flush and renames run beside the copy, and its files in the order staged.
    struct Committing {
        std::vector<Staged> staged;
        std::future<std::vector<os::Result<void>>> results;
    };

    Expected<void, Message> copy_all() {
        report();
        for (const auto& step : plan_.steps) {
            if (work_.stop.stop_requested()) return unexpected(stopped_message);
            auto done = step.kind == Step::Kind::folder ? make_folder(step) : copy_file(step);
            if (!done) return done;
        }
        if (auto committed = commit(); !committed) return committed;
        if (auto finished = finish_commit(); !finished) return finished;
        // One flush of the folders for the whole deploy: a rename a power cut takes back leaves
        // the old file, and the next play copies it again.
        for (auto& batch : batches_) {
            if (auto flushed = batch.flush_folders(); !flushed)
                return unexpected(write_failure(os::error_text(flushed.error()), flushed.error()));
        }
        return {};
    }

    // A file found to differ gives back what its comparison counted, and its copy counts anew
    // from there: what the player is shown never goes back.
    void report() {
        if (!work_.report) return;
        shown_ = std::max(shown_, progress_.bytes_done);
        Progress shown = progress_;
        shown.bytes_done = shown_;
        work_.report(shown);
    }

    void count_done(std::uint64_t bytes) {
        progress_.bytes_done += bytes;
        progress_.files_done += 1;
        report();
    }

    Expected<void, Message> make_folder(const Step& step) {
        if (auto made = os::create_folders(step.to); !made)
            return unexpected(refused_write(step.top, made.error()));
        os::sweep_leftovers(step.to);
        return {};
    }

    // Each block read or written moves the progress on and adds to `counter`, so that a file
    // given up can take its share back; a stop request ends the work between blocks.
    os::CopyProgress counting_blocks(std::uint64_t& counter) {
        return {[this, &counter](std::uint64_t bytes) {
                    counter += bytes;
                    progress_.bytes_done += bytes;
                    report();
                },
                work_.stop};
    }

    // A target of the source's size, and with a content check of the same bytes, is in place.
    // A target that cannot be read is not: the write over it decides.
    Expected<bool, Message> in_place(const Step& step) {
        if (check_ == Check::sizes) return true;
        std::uint64_t compared = 0;
        auto same = os::same_contents(step.from, step.to, counting_blocks(compared));
        counts_.bytes_compared += compared;
        // The file is counted once, when it is done.
        progress_.bytes_done -= compared;
        if (!same && work_.stop.stop_requested()) return unexpected(stopped_message);
        return same && *same;
    }

    // A write that failed over a target that stays is no failure: the file is in use or the
    // player made it read-only. A new file refused beside it for want of rights is one, since
    // the game would start with the old file and the player could not tell; a refused rename
    // is not (on Windows a file in use refuses it just so). A folder where the package has a file
    // stays too, unless the contents are checked: then it is a file out of place that nothing
    // replaced.
    bool stays(std::optional<os::Attributes> target, const std::string& to,
               bool refused_for_rights) const {
        if (!target) target = os::attributes(to);
        if (!target) return false;
        if (refused_for_rights && !os::is_read_only_file(to)) return false;
        return check_ == Check::sizes || target->kind == os::EntryKind::file;
    }

    Expected<void, Message> copy_file(const Step& step) {
        auto target = os::attributes(step.to);
        const std::uint64_t size = step.source ? step.source->size : 0;
        if (step.source && target && step.source->size == target->size) {
            auto found = in_place(step);
            if (!found) return unexpected(found.error());
            if (*found) {
                count_done(size);
                return {};
            }
        }
        if (batch().files() > 0 && batch().bytes() + size > batch_bytes) {
            if (auto committed = commit(); !committed) return committed;
        }
        std::uint64_t copied = 0;
        auto staged = batch().add_copy(step.from, step.to, counting_blocks(copied));
        // What a failed copy counted is taken back; the file is done either way.
        progress_.bytes_done -= copied;
        if (!staged) {
            if (work_.stop.stop_requested()) return unexpected(stopped_message);
            const bool package_unreadable = !readable(step.from);
            const bool refused_for_rights =
                !package_unreadable && os::is_refused_for_rights(staged.error());
            if (!stays(target, step.to, refused_for_rights)) {
                if (package_unreadable)
                    return unexpected(copy_failure(step.top, os::error_text(staged.error())));
                return unexpected(refused_write(step.top, staged.error()));
            }
            counts_.kept += 1;
        } else {
            staged_.push_back({&step});
        }
        count_done(size);
        if (batch().files() >= batch_files || batch().bytes() >= batch_bytes) return commit();
        return {};
    }

    os::StagedFiles& batch() { return batches_[filling_]; }

    // The batch being filled goes to be committed beside the copy, once the one before it is
    // done; the other batch is filled meanwhile.
    Expected<void, Message> commit() {
        if (auto finished = finish_commit(); !finished) return finished;
        // Work asked to stop puts nothing more in place: what is staged goes with its batch.
        if (work_.stop.stop_requested()) return unexpected(stopped_message);
        if (batch().files() == 0) return {};
        auto& full = batch();
        committing_ = Committing{std::exchange(staged_, {}),
                                 std::async(std::launch::async, [&full] { return full.commit(); })};
        filling_ = 1 - filling_;
        return {};
    }

    // Waits for the batch in flight and counts what became of each of its files.
    Expected<void, Message> finish_commit() {
        if (!committing_) return {};
        auto committing = std::exchange(committing_, std::nullopt);
        const auto& staged = committing->staged;
        const auto results = committing->results.get();
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (results[i]) {
                counts_.written += 1;
            } else if (stays(std::nullopt, staged[i].step->to, false)) {
                counts_.kept += 1;
            } else {
                return unexpected(refused_write(staged[i].step->top, results[i].error()));
            }
        }
        return {};
    }

    const Plan& plan_;
    Check check_;
    const FileWork& work_;
    Progress progress_;
    // The most bytes reported done so far.
    std::uint64_t shown_ = 0;
    DeployCounts counts_;
    std::array<os::StagedFiles, 2> batches_;
    std::size_t filling_ = 0;
    // The files staged in batch() so far.
    std::vector<Staged> staged_;
    // Declared last, so that a commit still in flight ends before the batches go.
    std::optional<Committing> committing_;
};

} // namespace

void backup_stock_dll(const std::string& game_folder, const std::string& package_folder) {
    const auto stock = os::join(game_folder, "samp.dll");
    const auto backup = os::join(game_folder, "samp.dll.valdoro-backup");
    if (os::is_file(os::join(package_folder, "samp.dll")) && os::is_file(stock) &&
        !os::attributes(backup))
        (void)os::copy_file_atomically(stock, backup);
}

Expected<DeployCounts, Message> deploy_package(const std::string& package, const std::string& game,
                                               const FileWork& work, Check check) {
    os::sweep_leftovers(game);
    auto plan = plan_package(package, game);
    if (!plan) return unexpected(plan.error());
    return Copy(*plan, check, work).run();
}

namespace {

// The steps before the copy that a play and a check take: the folder holds the game, the package
// is found, the stock samp.dll is backed up.
Expected<DeployCounts, Message> deploy_into_game(const std::string& game_folder,
                                                 const std::optional<std::string>& launcher_folder,
                                                 const FileWork& work, Check check) {
    if (!is_game_folder(game_folder)) return unexpected(Message("В папке нет gta_sa.exe"));
    auto package = resolve_package_dir(launcher_folder);
    if (!package) return unexpected(Message("Не найден клиентский пакет clientupdate/game"));
    backup_stock_dll(game_folder, *package);
    auto deployed = deploy_package(*package, game_folder, work, check);
    if (deployed && work.stop.stop_requested()) return unexpected(stopped_message);
    return deployed;
}

} // namespace

Expected<void, Message> deploy_client(const std::string& game_folder,
                                      const std::optional<std::string>& launcher_folder,
                                      const FileWork& work) {
    auto deployed = deploy_into_game(game_folder, launcher_folder, work, Check::sizes);
    if (!deployed) return unexpected(deployed.error());
    return {};
}

Expected<void, Message> remember_and_launch(const std::string& game_folder) {
    save_game_path(game_folder);
    return launch_game(game_folder);
}

Expected<void, Message> deploy_and_launch(const std::string& game_folder,
                                          const std::optional<std::string>& launcher_folder,
                                          const FileWork& work) {
    if (auto deployed = deploy_client(game_folder, launcher_folder, work); !deployed)
        return deployed;
    return remember_and_launch(game_folder);
}

Expected<DeployCounts, Message> verify_and_repair(const std::string& game_folder,
                                                  const std::optional<std::string>& launcher_folder,
                                                  const FileWork& work) {
    return deploy_into_game(game_folder, launcher_folder, work, Check::contents);
}

} // namespace service
