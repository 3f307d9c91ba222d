#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvor {

// The one answer of a command call, as the bridge carries it to the page.
struct CommandAnswer {
    enum class Kind {
        Json, // `text` is a JSON text; the page's promise resolves with its value.
        Text, // `text` is any text; the page's promise resolves with it as a string.
        Bytes, // `bytes`; the page's promise resolves with a Uint8Array.
        Error, // `text` is the error sentence; the page's promise rejects with it as a string.
    };
    Kind kind { Kind::Json };
    std::string text;
    std::vector<std::byte> bytes;
};

// The answer channel of one command call. Copies share one channel, so a copy may travel to a worker
// thread while another stays behind. The first answer given through any copy is delivered; later ones
// are dropped. When the last copy goes away unanswered, the page gets an error instead of a promise
// that never settles. Every method may be called from any thread: the shell posts the delivery to
// its main loop.
class CommandReply {
public:
    using Sink = std::function<void(CommandAnswer)>; // Called once, from the answering thread.
    explicit CommandReply(Sink sink);

    // Success with a JSON text, which must be valid JSON (the page parses it).
    void resolve_json(std::string json_text);
    // Success with a string. A large text goes this way rather than quoted as JSON: it is then escaped only
    // once on its way to the page, and the page need not parse it.
    void resolve_text(std::string text);
    // Success with raw bytes.
    void resolve_bytes(std::vector<std::byte> bytes);
    // Failure with the error sentence; the page receives it as a JSON string.
    void reject(std::string error_text);
    // Whether an answer went out through this channel.
    bool answered() const;

private:
    struct Channel;
    void answer(CommandAnswer answer);
    std::shared_ptr<Channel> m_channel;
};

}
