// Packs the editor's files into the C++ source of the program's asset table.
// Usage: pack_assets <output.cpp> [file ...]
#include "asset_packer.h"
#include "generated_source.h"

#include <cstdio>

namespace kelvor {
namespace {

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
    return write_generated_file(argv[1], asset_table_source(assets));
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
