#pragma once
// What the benchmarks share: the package they work on, generated the same way every run, and
// running a shell command or taking a median.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

inline void write_file(const fs::path& path, std::size_t size, std::mt19937_64& random) {
    fs::create_directories(path.parent_path());
    std::vector<std::uint64_t> block(1 << 13);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t left = size; left > 0;) {
        for (auto& word : block)
            word = random();
        auto n = std::min(left, block.size() * sizeof block[0]);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        left -= n;
    }
}

// Shaped like a real client package: one big archive, a few dozen models and textures of a few
// megabytes, and many small scripts and configs in nested folders.
inline std::vector<fs::path> generate_package(const fs::path& root) {
    std::mt19937_64 random(7777);
    std::vector<fs::path> files;
    auto add = [&](const fs::path& relative, std::size_t size) {
        write_file(root / relative, size, random);
        files.push_back(relative);
    };
    add("models/gta3.img", 120u << 20);
    for (int i = 0; i < 30; ++i)
        add("models/txd/pack" + std::to_string(i) + ".txd", (2u << 20) + random() % (6u << 20));
    std::vector<fs::path> folders{"data"};
    for (int i = 1; i < 40; ++i) {
        auto parent = folders[random() % folders.size()];
        if (std::distance(parent.begin(), parent.end()) >= 5) parent = "data";
        folders.push_back(parent / ("dir" + std::to_string(i)));
    }
    for (int i = 0; i < 1500; ++i)
        add(folders[i % folders.size()] / ("file" + std::to_string(i) + ".cfg"),
            (1u << 10) + random() % (63u << 10));
    return files;
}

// Runs the command through the shell; a failure ends the benchmark.
inline void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace bench
