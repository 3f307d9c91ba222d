// Packs the editor's files into the C++ source of the program's asset table.
// Usage: pack_assets <output.cpp> [file ...]
#include "asset_packer.h"

#include <cstdio>
#include <fstream>

namespace kelvor {
namespace {

    // Written beside its place and renamed over it, so an interrupted build never leaves half a table.
    [[nodiscard]] Result<void> write_file(const std::filesystem::path& path, const std::string& content)
    {
        auto temporary = path;
        temporary += ".tmp";
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream << content;
        stream.close();
        if (!stream)
            return fail("cannot write " + temporary.string());
        std::error_code error;
        std::filesystem::rename(temporary, path, error);
        if (error)
            return fail("cannot rename " + temporary.string() + " to " + path.string() + ": " + error.message());
        return {};
    }

    [[nodiscard]] Result<void> run(int argc, char** argv)
    {
        if (argc < 2)
            return fail("usage: pack_assets <output.cpp> [file ...]");
        std::vector<SourceFile> files;
        for (int index = 2; index < argc; ++index) {
            TRY_ASSIGN(file, read_source_file(argv[index]));
            files.push_back(std::move(file));
        }
        TRY_ASSIGN(assets, pack_assets(files));
        return write_file(argv[1], asset_table_source(assets));
    }

}
}

int main(int argc, char** argv)
{
    auto result = kelvor::run(argc, argv);
    if (!result) {
        std::fprintf(stderr, "pack_assets: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
