#include "lib/async_commands.h"

namespace kelvor {

namespace {

// FIXME: These five commands are not written yet. Until they are, each call fails with a sentence that
// says so, rather than answering as if the work had been done.
void answer_not_available(CommandReply& reply, const char* command)
{
    reply.reject(std::string("`") + command + "` is not available yet");
}

}

void start_test_action(Shell&, CommandReply reply, std::string, std::string)
{
    answer_not_available(reply, "test_action");
}

void start_pick_file(Shell&, CommandReply reply)
{
    answer_not_available(reply, "pick_file");
}

void start_pick_folder(Shell&, CommandReply reply)
{
    answer_not_available(reply, "pick_folder");
}

void start_download(CommandReply reply, std::string)
{
    answer_not_available(reply, "download");
}

void start_file_icon(CommandReply reply, std::string)
{
    answer_not_available(reply, "file_icon");
}

}
