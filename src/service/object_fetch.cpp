#include "service/object_fetch.h"

#include "os/http.h"
#include "os/os.h"
#include "os/package_files.h"
#include "service/file_work.h"
#include "service/update_http.h"
#include "service/update_manifest.h"
#include "service/update_store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace service {
namespace {

Message write_reason(os::Error error) {
    return "не удалось записать загруженный файл: " + os::error_text(error);
}

Message damaged_reason(const ObjectToFetch& object) {
    return "файл \"" + object.path + "\" пришёл с сервера обновлений повреждённым";
}

bool is_file_of_size(const std::string& path, std::uint64_t size) {
    auto found = os::attributes(path);
    return found && found->kind == os::EntryKind::file && found->size == size;
}

// The work shared by the fetching threads.
class Fetch {
public:
    Fetch(const std::vector<ObjectToFetch>& objects, const std::vector<std::string>& mirrors,
          const std::string& update_folder, const std::stop_token& stop)
        : objects_(objects), mirrors_(mirrors), folder_(update_folder), outer_stop_(stop),
          forward_stop_(stop, [this] { stop_.request_stop(); }) {
        // The biggest first, so that the longest fetch does not start last while the other
        // connections have nothing left to do.
        for (const auto& object : objects_)
            order_.push_back(&object);
        std::ranges::stable_sort(order_, std::greater{}, &ObjectToFetch::size);
    }

    Expected<void, Message> run(const std::function<void(std::uint64_t)>& fetched) {
        const auto threads = std::min(parallel_fetches, objects_.size());
        {
            std::vector<std::jthread> workers;
            for (std::size_t i = 0; i < threads; ++i)
                workers.emplace_back([this] { work(); });
            std::unique_lock lock(mutex_);
            while (finished_ < threads) {
                ended_.wait_for(lock, std::chrono::milliseconds(100));
                lock.unlock();
                if (fetched) fetched(fetched_bytes());
                lock.lock();
            }
        }
        if (fetched) fetched(fetched_bytes());
        if (outer_stop_.stop_requested()) return unexpected(stopped_message);
        if (failure_) return unexpected(*failure_);
        return {};
    }

private:
    std::uint64_t fetched_bytes() const {
        return static_cast<std::uint64_t>(std::max<std::int64_t>(fetched_.load(), 0));
    }

    void work() {
        os::HttpClient client;
        for (std::size_t i = next_++; i < order_.size() && !stop_.stop_requested(); i = next_++) {
            if (auto done = fetch_one(client, *order_[i]); !done) {
                std::lock_guard lock(mutex_);
                if (!failure_ && done.error() != stopped_message) failure_ = done.error();
                stop_.request_stop();
            }
        }
        std::lock_guard lock(mutex_);
        ++finished_;
        ended_.notify_all();
    }

    // A file fetched in an earlier run counts once its hash checks out again: a power cut may
    // have taken bytes that had not reached the disk yet.
    Expected<bool, Message> fetched_before(const ObjectToFetch& object) {
        const auto done = download_done(folder_, object.sha256);
        if (!os::attributes(done)) return false;
        if (is_file_of_size(done, object.size)) {
            auto hash = sha256_of_file(done, stop_.get_token());
            if (!hash && stop_.stop_requested()) return unexpected(stopped_message);
            if (hash && *hash == object.sha256) return true;
        }
        if (auto removed = os::remove_file(done); !removed)
            return unexpected(write_reason(removed.error()));
        return false;
    }

    Expected<void, Message> fetch_one(os::HttpClient& client, const ObjectToFetch& object) {
        auto before = fetched_before(object);
        if (!before) return unexpected(before.error());
        if (*before) return {};
        const auto part = download_part(folder_, object.sha256);
        for (int attempt = 0; attempt < 2; ++attempt) {
            Sha256Stream stream;
            auto file =
                os::GrowingFile::open(part, [&](std::string_view bytes) { stream.add(bytes); });
            if (!file) return unexpected(write_reason(file.error()));
            if (file->size() > object.size) {
                if (auto cleared = file->clear(); !cleared)
                    return unexpected(write_reason(cleared.error()));
                stream = Sha256Stream();
            }
            std::int64_t counted = 0;
            if (file->size() < object.size) {
                auto fetched = download(client, object, *file, stream, counted);
                if (!fetched) return fetched;
            }
            const bool good = file->size() == object.size && stream.digest() == object.sha256;
            // The package is flushed once it is built; what reaches the disk meanwhile is
            // not waited for then.
            if (good) file->start_writeback();
            if (auto closed = file->close(); !closed)
                return unexpected(write_reason(closed.error()));
            if (good) {
                if (auto renamed = os::rename_file(part, download_done(folder_, object.sha256));
                    !renamed)
                    return unexpected(write_reason(renamed.error()));
                return {};
            }
            // The bytes of a wrong file are fetched anew, and counted anew.
            fetched_ -= counted;
            if (auto removed = os::remove_file(part); !removed)
                return unexpected(write_reason(removed.error()));
        }
        return unexpected(damaged_reason(object));
    }

    // The rest of the object, appended to `file`, from the first mirror that brings it. A wrong
    // answer (another size, more bytes than the object has) ends the fetch early: the hash check
    // then fails it.
    Expected<void, Message> download(os::HttpClient& client, const ObjectToFetch& object,
                                     os::GrowingFile& file, Sha256Stream& stream,
                                     std::int64_t& counted) {
        std::vector<Message> reasons;
        for (const auto& mirror : mirrors_) {
            int status = 0;
            bool wrong = false;
            std::optional<os::Error> write_error;
            os::HttpReader reader{[&](const os::HttpHead& head) {
                                      status = head.status;
                                      if (status / 100 != 2) return false;
                                      if (head.offset == 0 && file.size() > 0) {
                                          // The whole file came back instead of the rest.
                                          if (auto cleared = file.clear(); !cleared) {
                                              write_error = cleared.error();
                                              return false;
                                          }
                                          stream = Sha256Stream();
                                      } else if (head.offset != file.size()) {
                                          wrong = true;
                                      }
                                      if (head.size && *head.size != object.size) wrong = true;
                                      return !wrong;
                                  },
                                  [&](std::string_view bytes) {
                                      if (bytes.size() > object.size - file.size()) {
                                          wrong = true;
                                          return false;
                                      }
                                      if (auto written = file.append(bytes); !written) {
                                          write_error = written.error();
                                          return false;
                                      }
                                      stream.add(bytes);
                                      const auto n = static_cast<std::int64_t>(bytes.size());
                                      fetched_ += n;
                                      counted += n;
                                      return true;
                                  }};
            os::HttpGet get{mirror + object_path(object.sha256), file.size(), check_request_timeout,
                            fetch_stall_timeout, std::nullopt};
            auto answered = client.get(get, reader, stop_.get_token());
            if (write_error) return unexpected(write_reason(*write_error));
            if (stop_.stop_requested()) return unexpected(stopped_message);
            if (wrong) return {};
            if (status != 0 && status / 100 != 2) {
                reasons.push_back(http_status_reason(status));
                continue;
            }
            if (!answered) {
                reasons.push_back(http_failure_reason(answered.error()));
                continue;
            }
            return {};
        }
        return unexpected(joined_reasons(reasons));
    }

    const std::vector<ObjectToFetch>& objects_;
    std::vector<const ObjectToFetch*> order_;
    const std::vector<std::string>& mirrors_;
    const std::string& folder_;
    std::stop_token outer_stop_;
    // Asked to stop by the caller, or by the first fetch that fails.
    std::stop_source stop_;
    std::stop_callback<std::function<void()>> forward_stop_;
    std::atomic<std::size_t> next_ = 0;
    std::atomic<std::int64_t> fetched_ = 0;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::size_t finished_ = 0;
    std::optional<Message> failure_;
};

} // namespace

std::uint64_t bytes_kept(const std::string& update_folder, const ObjectToFetch& object) {
    if (is_file_of_size(download_done(update_folder, object.sha256), object.size))
        return object.size;
    auto part = os::attributes(download_part(update_folder, object.sha256));
    if (!part || part->kind != os::EntryKind::file || part->size > object.size) return 0;
    return part->size;
}

Expected<void, Message> fetch_objects(const std::vector<ObjectToFetch>& objects,
                                      const std::vector<std::string>& mirrors,
                                      const std::string& update_folder,
                                      const std::function<void(std::uint64_t)>& fetched,
                                      const std::stop_token& stop) {
    if (auto made = os::create_folders(downloads_folder(update_folder)); !made)
        return unexpected(write_reason(made.error()));
    return Fetch(objects, mirrors, update_folder, stop).run(fetched);
}

} // namespace service
