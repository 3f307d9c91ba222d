#include "shell/command_reply.h"

#include <atomic>
#include <utility>

namespace kelvor {

struct CommandReply::Channel {
    explicit Channel(Sink deliver)
        : sink(std::move(deliver))
    {
    }
    // The last copy of an unanswered reply went away: a command dropped its call. The page still gets
    // one answer, so its promise settles.
    ~Channel()
    {
        if (!answered.exchange(true))
            sink(CommandAnswer { CommandAnswer::Kind::Error, "the command ended without an answer", {} });
    }
    Sink sink;
    std::atomic<bool> answered { false };
};

CommandReply::CommandReply(Sink sink)
    : m_channel(std::make_shared<Channel>(std::move(sink)))
{
}

void CommandReply::resolve_json(std::string json_text)
{
    answer(CommandAnswer { CommandAnswer::Kind::Json, std::move(json_text), {} });
}

void CommandReply::resolve_text(std::string text)
{
    answer(CommandAnswer { CommandAnswer::Kind::Text, std::move(text), {} });
}

void CommandReply::resolve_bytes(std::vector<std::byte> bytes)
{
    answer(CommandAnswer { CommandAnswer::Kind::Bytes, {}, std::move(bytes) });
}

void CommandReply::reject(std::string error_text)
{
    answer(CommandAnswer { CommandAnswer::Kind::Error, std::move(error_text), {} });
}

bool CommandReply::answered() const
{
    return m_channel && m_channel->answered.load();
}

void CommandReply::answer(CommandAnswer answer)
{
    // A moved-from reply has no channel; the exchange makes the first of racing answers the only one.
    if (!m_channel || m_channel->answered.exchange(true))
        return;
    m_channel->sink(std::move(answer));
}

}
