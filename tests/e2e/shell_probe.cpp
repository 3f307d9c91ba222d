// A program for the end-to-end test of the GTK shell: the real shell and window serving a test page,
// with commands that answer in each of the bridge's ways. The page reports what its calls received
// through "publish"; the probe prints that report on standard output and ends.
// Usage: shell_probe <folder of the test page>
#include "app/commands.h"
#include "asset_packer.h"
#include "config/packaged_config.h"
#include "desktops/gtk/gtk_shell.h"

#include <cstdio>
#include <thread>

namespace kelvor {
namespace {

// The packed page and the table's views over it; lives for the whole run, as the table's data must.
struct ProbePage {
    PackedAssets packed;
    std::vector<AssetEntry> entries;
    std::vector<HashSource> hashes;
    std::vector<PageHashSources> pages;

    AssetTable table()
    {
        for (const auto& entry : packed.entries)
            entries.push_back(AssetEntry { entry.path, entry.stored });
        for (const auto& hash : packed.script_hashes)
            hashes.push_back(HashSource { HashSourceKind::script, hash });
        for (const auto& page : packed.pages)
            pages.push_back(PageHashSources { page, {} });
        return AssetTable { entries, hashes, pages };
    }
};

Result<PackedAssets> pack_folder(const std::filesystem::path& folder)
{
    std::vector<SourceFile> files;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        TRY_ASSIGN(file, read_source_file(item.path()));
        files.push_back(std::move(file));
    }
    return pack_assets(files);
}

std::vector<std::thread> workers;

bool handle(Shell& shell, CommandCall& call)
{
    if (call.name == "status") {
        call.reply.resolve_json(R"({"link":null,"connected":false,"otherPort":false})");
        return true;
    }
    if (call.name == "download") {
        // Answered from another thread, as the asynchronous commands do.
        workers.emplace_back([reply = call.reply]() mutable {
            reply.resolve_bytes({ std::byte { 0 }, std::byte { 0xff }, std::byte { 0x80 }, std::byte { 0x41 } });
        });
        return true;
    }
    if (call.name == "load") {
        call.reply.reject("Cannot read /x/deck.json: \"quoted\"\nsecond line \xe2\x80\xa8 \xc3\xa9");
        return true;
    }
    if (call.name == "new_pairing")
        return true; // Handled, and the reply dropped unanswered.
    if (call.name == "pick_folder") {
        shell.pick_folder([reply = call.reply](Result<std::optional<std::string>> chosen) mutable {
            if (!chosen)
                return reply.reject(chosen.error());
            reply.resolve_json(*chosen ? nlohmann::json(**chosen).dump() : "null");
        });
        return true;
    }
    // The program's own: the icon is looked up on a pool thread and drawn by GTK on this loop's thread.
    if (call.name == "file_icon")
        return handle_command(shell, call);
    if (call.name == "publish") {
        std::printf("%s\n", call.args.value("deck", std::string("no report")).c_str());
        std::fflush(stdout);
        call.reply.resolve_json("null");
        shell.exit(0);
        return true;
    }
    // A name the program's table does not hold must be refused before it gets here; one that got through
    // would show in the page's report as this answer instead of "Command {} not found".
    call.reply.resolve_json(R"("reached the handler")");
    return true;
}

}
}

int main(int argc, char** argv)
{
    using namespace kelvor;
    if (argc != 2) {
        std::fprintf(stderr, "usage: shell_probe <folder of the test page>\n");
        return 2;
    }
    auto packed = pack_folder(argv[1]);
    if (!packed) {
        std::fprintf(stderr, "shell_probe: %s\n", packed.error().c_str());
        return 2;
    }
    static ProbePage page { std::move(*packed), {}, {}, {} };
    auto config = std::make_shared<const PackagedConfig>(build_context(page.table()));
    auto shell = create_gtk_shell({ argv, argv + argc });
    shell->add_file_dialogs();
    // The program's command table decides what the page may call, as in the program; `handle` stands in
    // for some of its commands.
    shell->set_command_handler(handle, command_names());
    shell->set_setup_hook([](Shell& running) -> Result<void> {
        for (const auto& definition : running.window_definitions()) {
            TRY_ASSIGN(window, running.create_window(definition));
            TRY(running.show_window(window));
        }
        return {};
    });
    auto exit_code = shell->run(config);
    for (auto& worker : workers)
        worker.join();
    if (!exit_code) {
        std::fprintf(stderr, "shell_probe: %s\n", exit_code.error().message.c_str());
        return 1;
    }
    return *exit_code;
}
