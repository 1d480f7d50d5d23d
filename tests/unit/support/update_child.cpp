// A launcher's update in a process of its own, for the tests that kill one at chosen moments:
//   valdoro_update_child LAUNCHER_FOLDER MIRROR_URL PUBLIC_KEY
// checks the mirror and applies what it offers; prints "finishing" once every file is fetched
// and the new package is being put in place. Exits 0 once the update is in place (or there was
// none), 1 when it failed, with the message on stderr.
#include "service/client_update.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    auto key = service::read_minisign_key(argv[3]);
    if (!key) return 2;
    const service::UpdateSource source{{argv[2]}, *key};
    const std::string launcher = argv[1];
    auto checked = service::check_update(source, launcher, {});
    if (!checked) {
        std::fprintf(stderr, "%s\n", checked.error().c_str());
        return 1;
    }
    if (!checked->pending) return 0;
    bool finishing = false;
    service::FileWork work{[&](const service::Progress& progress) {
                               if (progress.stage != service::Stage::finishing || finishing) return;
                               finishing = true;
                               std::puts("finishing");
                               std::fflush(stdout);
                           },
                           {}};
    auto applied = service::apply_update(*checked->pending, source, launcher, work);
    if (!applied) {
        std::fprintf(stderr, "%s\n", applied.error().c_str());
        return 1;
    }
    return 0;
}
