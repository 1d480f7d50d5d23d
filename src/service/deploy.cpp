#include "service/deploy.h"

#include "os/os.h"
#include "service/game_folder.h"
#include "service/launch.h"
#include "service/package.h"
#include "service/settings.h"
#include "service/write_rights.h"

#include <algorithm>
#include <array>
#include <utility>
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
    // What the walk found at the target, if anything.
    std::optional<os::Attributes> target;
    // The package's top-level entry it lies under, which a failure of the copy names.
    std::string top;
    // Its path below the game folder, with '/', which a target kept as it is names.
    std::string relative;
};

struct Plan {
    std::vector<Step> steps;
    Progress totals;
};

std::string copy_failure(const std::string& top, const ErrorText& error) {
    return "копирование \"" + os::folder_text(top) + "\": " + error;
}

// Calls `visit(name)` for every entry of the folder, in the file system's order, looking at the
// stop between entries; the first failure, of the listing (told by `listing_failure`) or of
// `visit`, ends the walk.
template <class Visit, class ListingFailure>
Expected<void, Message> for_each_entry(const std::string& folder, const std::stop_token& stop,
                                       Visit visit, ListingFailure listing_failure) {
    auto listing = os::list_folder(folder);
    if (!listing) return unexpected(listing_failure(os::error_text(listing.error())));
    for (;;) {
        if (stop.stop_requested()) return unexpected(stopped_message);
        auto name = listing->next();
        if (!name) return unexpected(listing_failure(os::error_text(name.error())));
        if (!*name) return {};
        if (auto visited = visit(**name); !visited) return visited;
    }
}

class Planner {
public:
    Planner(Plan& plan, const std::stop_token& stop) : plan_(plan), stop_(stop) {}

    // `open_folders` holds every folder the walk is inside of, on both sides.
    Expected<void, Message> add(const std::string& from, const std::string& to,
                                const std::string& top, const std::string& relative,
                                std::vector<os::EntryId> open_folders) {
        auto refused = [&](const ErrorText& why) { return unexpected(copy_failure(top, why)); };
        auto source = os::attributes(from);
        auto target = os::attributes(to);
        // Opening a named pipe, a socket or a device may wait forever, on either side.
        if ((source && source->kind == os::EntryKind::other) ||
            (target && target->kind == os::EntryKind::other))
            return refused(os::error_text(os::not_a_regular_file()));
        if (!source || source->kind == os::EntryKind::file) {
            plan_.steps.push_back({Step::Kind::file, from, to, source, target, top, relative});
            plan_.totals.files_total += 1;
            plan_.totals.bytes_total += source ? source->size : 0;
            return {};
        }
        if (std::ranges::find(open_folders, source->id) != open_folders.end())
            return refused("папка копируется сама в себя");
        open_folders.push_back(source->id);
        // A target folder that exists already may be the source itself or lie inside it.
        if (target) open_folders.push_back(target->id);
        plan_.steps.push_back({Step::Kind::folder, from, to, std::nullopt, target, top, relative});
        return for_each_entry(
            from, stop_,
            [&](const std::string& name) {
                return add(os::join(from, name), os::join(to, name), top, relative + "/" + name,
                           open_folders);
            },
            [&](const ErrorText& error) { return copy_failure(top, error); });
    }

private:
    Plan& plan_;
    const std::stop_token& stop_;
};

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
// told against the whole and the room on the disk checked first.
Expected<Plan, Message> plan_package(const std::string& package, const std::string& game,
                                     const std::stop_token& stop) {
    Plan plan;
    Planner planner(plan, stop);
    // A package folder that holds the game folder (the player chose the package's own copy of
    // the game) would be copied into itself.
    std::vector<os::EntryId> inside;
    if (auto game_folder = os::attributes(game)) inside.push_back(game_folder->id);
    auto walked = for_each_entry(
        package, stop,
        [&](const std::string& name) {
            return planner.add(os::join(package, name), os::join(game, name), name, name, inside);
        },
        [](const ErrorText& error) { return Message(error); });
    if (!walked) return unexpected(walked.error());
    return plan;
}

bool is_file(const std::optional<os::Attributes>& entry) {
    return entry && entry->kind == os::EntryKind::file;
}

// A target of the source's size; for a check of the contents, a candidate that the comparison
// decides on.
bool of_the_same_size(const Step& step) {
    return step.source && is_file(step.target) && step.source->size == step.target->size;
}

// The room the copy takes beyond what the game folder holds now: what each file it writes grows
// by, and the temporary files beside the targets they replace, of two batches at most (or of the
// largest file, which goes alone).
std::uint64_t room_needed(const Plan& plan, Check check) {
    std::uint64_t growth = 0, replacing = 0, largest = 0;
    for (const auto& step : plan.steps) {
        if (step.kind != Step::Kind::file || !step.source) continue;
        if (check == Check::sizes && of_the_same_size(step)) continue;
        const std::uint64_t size = step.source->size;
        const std::uint64_t old = is_file(step.target) ? step.target->size : 0;
        growth += size > old ? size - old : 0;
        if (is_file(step.target)) {
            replacing += size;
            largest = std::max(largest, size);
        }
    }
    return growth + std::min(replacing, std::max(2 * batch_bytes, largest));
}

// Short of room, the work fails before it writes anything; a volume that does not tell goes on.
Expected<void, Message> check_room(const Plan& plan, const std::string& game, Check check) {
    auto free = os::free_space(game);
    if (!free) return {};
    const auto needed = room_needed(plan, check);
    if (needed <= *free) return {};
    constexpr std::uint64_t mebibyte = 1 << 20;
    const auto missing = (needed - *free + mebibyte - 1) / mebibyte;
    return unexpected("Недостаточно места на диске с папкой игры: нужно ещё " +
                      std::to_string(missing) + " МБ.");
}

// The button that starts the work again, as a message tells the player to press it.
std::string button_of(Check check) {
    return check == Check::sizes ? "«Играть»" : "«Проверить файлы»";
}

// Why a file of the package is not in place, as the player reads it: a target the player or
// another program protects is named with what to do about it; anything else is the copy's
// failure, with the system's text.
Message file_failure(const Step& step, os::Error error, Check check) {
    const auto named = "файл \"" + os::folder_text(step.relative) + "\" ";
    if (os::is_read_only_file(step.to))
        return named + "помечен «только для чтения». Снимите эту отметку и нажмите " +
               button_of(check) + " снова.";
    if (os::is_in_use(error))
        return named + "занят другой программой — возможно, игра уже запущена. Закройте её и " +
               "нажмите " + button_of(check) + " снова.";
    if (os::is_refused_for_rights(error) && !readable(step.from))
        return copy_failure(step.top, os::error_text(error));
    return refused_write(step.top, error);
}

// The files a check of the files could not put in place: the first three named, the rest
// counted, then why the first was not.
Message not_replaced(const std::vector<std::pair<const Step*, Message>>& failures) {
    if (failures.size() == 1) return failures.front().second;
    constexpr std::size_t named = 3;
    std::string names;
    for (std::size_t i = 0; i < std::min(named, failures.size()); ++i)
        names += (i ? ", \"" : "\"") + os::folder_text(failures[i].first->relative) + "\"";
    if (failures.size() > named) names += " и ещё " + std::to_string(failures.size() - named);
    return "не удалось заменить файлов: " + std::to_string(failures.size()) + " (" + names +
           "); первый: " + failures.front().second;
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
        // A batch in flight is finished whatever became of the rest, unless the work is asked to
        // stop: what it placed stays placed.
        auto finished = finish_commit();
        if (!copied) return unexpected(copied.error());
        if (!finished) return unexpected(finished.error());
        if (!failures_.empty()) return unexpected(not_replaced(failures_));
        return counts_;
    }

private:
    Expected<void, Message> copy_all() {
        report();
        for (const auto& step : plan_.steps) {
            if (work_.stop.stop_requested()) return unexpected(stopped_message);
            auto done = step.kind == Step::Kind::folder ? make_folder(step) : copy_file(step);
            if (!done) return done;
        }
        if (unplaced_ == 0 && counts_.written == 0) return all_placed();
        report(Stage::finishing);
        if (auto committed = commit(); !committed) return committed;
        if (auto finished = finish_commit(); !finished) return finished;
        // One flush of the folders for the whole deploy: a rename a power cut takes back leaves
        // the old file, and the next play copies it again.
        for (auto& batch : batches_) {
            auto flushed = batch.flush_folders(work_.stop);
            if (!flushed) return unexpected(stopped_message);
            if (!*flushed)
                return unexpected(
                    write_failure(os::error_text(flushed->error()), flushed->error()));
        }
        return all_placed();
    }

    Expected<void, Message> all_placed() {
        placed_all_ = true;
        report();
        return {};
    }

    // A file found to differ gives back what its comparison counted, and its copy counts anew
    // from there: what the player is shown never goes back. The whole is shown only once every
    // file is in place: the file being copied and those staged or committing are not.
    void report(Stage stage = Stage::copying) {
        if (!work_.report) return;
        shown_ = std::max(shown_, progress_.bytes_done);
        Progress shown = progress_;
        shown.bytes_done = shown_;
        if (!placed_all_ && shown.bytes_total > 0)
            shown.bytes_done = std::min(shown_, shown.bytes_total - 1);
        shown.stage = stage;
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

    // A file not put in place ends a play; a check of the files notes it and goes on.
    Expected<void, Message> not_in_place(const Step& step, os::Error error) {
        auto failure = file_failure(step, error, check_);
        if (check_ == Check::sizes) return unexpected(failure);
        failures_.emplace_back(&step, std::move(failure));
        return {};
    }

    Expected<void, Message> copy_file(const Step& step) {
        const std::uint64_t size = step.source ? step.source->size : 0;
        if (of_the_same_size(step)) {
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
            count_done(size);
            return not_in_place(step, staged.error());
        }
        staged_.push_back(&step);
        unplaced_ += 1;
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
        batch().start_commit();
        in_flight_ = InFlight{filling_, std::exchange(staged_, {})};
        filling_ = 1 - filling_;
        return {};
    }

    // Waits for the batch in flight, or gives it up when asked to stop, and counts what became
    // of each of its files. While the copy waits for the disk, the progress says so.
    Expected<void, Message> finish_commit() {
        if (!in_flight_) return {};
        auto in_flight = std::exchange(in_flight_, std::nullopt);
        auto& committing = batches_[in_flight->batch];
        const bool waits = committing.committing() && !work_.stop.stop_requested();
        if (waits) report(Stage::writing);
        auto results = committing.finish_commit(work_.stop);
        if (!results) return unexpected(stopped_message);
        unplaced_ -= in_flight->staged.size();
        for (std::size_t i = 0; i < results->size(); ++i) {
            if ((*results)[i]) {
                counts_.written += 1;
            } else if (auto noted = not_in_place(*in_flight->staged[i], (*results)[i].error());
                       !noted) {
                return noted;
            }
        }
        if (waits) report();
        return {};
    }

    // A batch committed beside the copy: which of the two, and its files in the order staged.
    struct InFlight {
        std::size_t batch;
        std::vector<const Step*> staged;
    };

    const Plan& plan_;
    Check check_;
    const FileWork& work_;
    Progress progress_;
    // The most bytes reported done so far.
    std::uint64_t shown_ = 0;
    DeployCounts counts_;
    // The files a check of the files could not put in place, and why.
    std::vector<std::pair<const Step*, Message>> failures_;
    // Files staged or committing, not in place yet.
    std::uint64_t unplaced_ = 0;
    // Every file of the plan is in place: only now is the whole shown.
    bool placed_all_ = false;
    std::array<os::StagedFiles, 2> batches_;
    std::size_t filling_ = 0;
    // The files staged in batch() so far.
    std::vector<const Step*> staged_;
    std::optional<InFlight> in_flight_;
};

// Walks the package and checks the room for it: nothing is written yet.
Expected<Plan, Message> prepare(const std::string& package, const std::string& game,
                                const FileWork& work, Check check) {
    auto plan = plan_package(package, game, work.stop);
    if (!plan) return unexpected(plan.error());
    if (auto room = check_room(*plan, game, check); !room) return unexpected(room.error());
    return plan;
}

Expected<DeployCounts, Message> carry_out(const Plan& plan, const std::string& game,
                                          const FileWork& work, Check check) {
    os::sweep_leftovers(game);
    return Copy(plan, check, work).run();
}

} // namespace

void backup_stock_dll(const std::string& game_folder, const std::string& package_folder) {
    const auto stock = os::join(game_folder, "samp.dll");
    const auto backup = os::join(game_folder, "samp.dll.valdoro-backup");
    // An existing backup is never replaced: on a second run the game's samp.dll may already be the
    // package's own. The copy's result is dropped, so a failed backup does not hold up deployment.
    if (os::is_file(os::join(package_folder, "samp.dll")) && os::is_file(stock) &&
        !os::attributes(backup))
        (void)os::copy_file_atomically(stock, backup);
}

Expected<DeployCounts, Message> deploy_package(const std::string& package, const std::string& game,
                                               const FileWork& work, Check check) {
    auto plan = prepare(package, game, work, check);
    if (!plan) return unexpected(plan.error());
    return carry_out(*plan, game, work, check);
}

namespace {

// The steps before the copy that a play and a check take: the folder holds the game, the package
// is found, the folder is held against a second launcher, the package walked and the room for it
// checked, the stock samp.dll is backed up.
Expected<DeployCounts, Message> deploy_into_game(const std::string& game_folder,
                                                 const std::optional<std::string>& launcher_folder,
                                                 const FileWork& work, Check check) {
    if (!is_game_folder(game_folder)) return unexpected(Message("В папке нет gta_sa.exe"));
    auto package = resolve_package_dir(launcher_folder);
    if (!package) return unexpected(Message("Не найден клиентский пакет clientupdate/game"));
    // A folder that cannot be locked (a file system without locks) is worked on without.
    auto lock = os::FolderLock::take(game_folder);
    if (!lock && lock.error() == os::folder_busy())
        return unexpected(Message("В эту папку уже устанавливает клиент другой лаунчер."));
    auto plan = prepare(*package, game_folder, work, check);
    if (!plan) return unexpected(plan.error());
    backup_stock_dll(game_folder, *package);
    auto deployed = carry_out(*plan, game_folder, work, check);
    if (deployed && work.stop.stop_requested()) return unexpected(stopped_message);
    return deployed;
}

// The folder itself or one of the folders above it is a link.
bool path_through_a_link(const std::string& path) {
    for (std::optional<std::string> folder = path; folder; folder = os::parent(*folder))
        if (os::is_link(*folder)) return true;
    return false;
}

} // namespace

bool reaches_through_a_link(const std::string& game_folder, const std::string& package_folder) {
    if (path_through_a_link(game_folder) || path_through_a_link(package_folder)) return true;
    auto game = os::attributes(game_folder);
    // What the copy reads or writes besides the package's files.
    for (const char* name : {"gta_sa.exe", "samp.dll", "samp.dll.valdoro-backup"})
        if (os::is_link(os::join(game_folder, name))) return true;
    auto plan = plan_package(package_folder, game_folder, {});
    // The deploy fails on its own then, before it writes.
    if (!plan || !game) return false;
    return std::ranges::any_of(plan->steps, [&](const Step& step) {
        return os::is_link(step.to) || (step.target && step.target->id.volume != game->id.volume);
    });
}

Expected<void, Message> deploy_client(const std::string& game_folder,
                                      const std::optional<std::string>& launcher_folder,
                                      const FileWork& work) {
    auto deployed = deploy_into_game(game_folder, launcher_folder, work, Check::sizes);
    if (!deployed) return unexpected(deployed.error());
    return {};
}

Expected<StartedGame, Message> remember_and_launch(const std::string& game_folder) {
    save_game_path(game_folder);
    return launch_game(game_folder);
}

Expected<StartedGame, Message> deploy_and_launch(const std::string& game_folder,
                                                 const std::optional<std::string>& launcher_folder,
                                                 const FileWork& work) {
    if (auto runner = check_game_runner(); !runner) return unexpected(runner.error());
    if (auto deployed = deploy_client(game_folder, launcher_folder, work); !deployed)
        return unexpected(deployed.error());
    return remember_and_launch(game_folder);
}

Expected<DeployCounts, Message> verify_and_repair(const std::string& game_folder,
                                                  const std::optional<std::string>& launcher_folder,
                                                  const FileWork& work) {
    return deploy_into_game(game_folder, launcher_folder, work, Check::contents);
}

} // namespace service
