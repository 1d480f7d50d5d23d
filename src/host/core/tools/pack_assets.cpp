// Build step: compresses the files of the front end with Brotli into a C++ source that defines
// the asset table (see asset_table.h).
//
//   pack_assets OUTPUT.cpp UI_FOLDER RELATIVE_PATH...

#include "host/content_type.h"

#include <algorithm>
#include <brotli/encode.h>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string key;
    std::string compressed;
    std::size_t size;
};

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::string compress(const std::string& bytes, bool is_text) {
    std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                               is_text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        throw std::runtime_error("Brotli could not compress the file");
    out.resize(size);
    return out;
}

// A string literal is far cheaper for the compiler than a list of numbers. Octal escapes always
// take three digits, so a digit after one is never read as part of it; "?" is escaped so no
// character pair can ever form a trigraph.
void write_literal(std::ostream& out, const std::string& bytes) {
    constexpr std::size_t line_width = 120;
    std::string line;
    out << "    \"";
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            line += static_cast<char>(c);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            line += escape;
        }
        if (line.size() >= line_width) {
            out << line << "\"\n    \"";
            line.clear();
        }
    }
    out << line << "\"";
}

void write_table(std::ostream& out, const std::vector<Entry>& entries) {
    out << "// Written by pack_assets from the files of ui/ when the program is built.\n"
           "#include \"host/asset_table.h\"\n\nnamespace host {\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out << "// " << entries[i].key << "\nconstexpr char asset_" << i << "[] =\n";
        write_literal(out, entries[i].compressed);
        out << ";\n\n";
    }
    out << "constexpr Asset assets[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        out << "    {\"" << e.key << "\", {asset_" << i << ", sizeof asset_" << i << " - 1}, "
            << e.size << ", \"" << host::content_type_for(e.key) << "\"},\n";
    }
    out << "};\n\n} // namespace\n\n"
           "std::span<const Asset> embedded_assets() { return assets; }\n\n} // namespace host\n";
}

} // namespace

int main(int argc, char** argv) try {
    if (argc < 3) {
        std::cerr << "usage: pack_assets OUTPUT.cpp UI_FOLDER RELATIVE_PATH...\n";
        return 2;
    }
    std::vector<std::string> paths(argv + 3, argv + argc);
    std::ranges::sort(paths);
    std::vector<Entry> entries;
    for (const auto& path : paths) {
        if (path.find('"') != std::string::npos || path.find('\\') != std::string::npos)
            throw std::runtime_error("a file name the table cannot hold: " + path);
        auto bytes = read_file(std::string(argv[2]) + "/" + path);
        auto key = "/" + path;
        bool is_text = host::content_type_for(key).starts_with("text/");
        entries.push_back({key, compress(bytes, is_text), bytes.size()});
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    write_table(out, entries);
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    return 0;
} catch (const std::exception& e) {
    std::cerr << "pack_assets: " << e.what() << "\n";
    return 1;
}
