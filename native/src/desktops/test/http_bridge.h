#pragma once

#include "desktops/test/test_shell.h"
#include "util/result.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kelvor {

// The test shell's stand-in for a window's page bridge, over HTTP on 127.0.0.1, one request per
// connection:
//   GET  /{path}   the editor's files from the configuration's asset table, as a window would load them;
//   POST /invoke   {"name": …, "args": {…}} → {"ok": value}, {"error": text} or {"bytes": base64};
//   GET  /record   {"operations": [...], "autostart": bool}: what the program asked of the desktop;
//   POST /dialog   [answer, …]: the next file dialogs' answers, each a path, null (cancel) or {"error": text};
//   POST /quit     ends the program with exit code 0.
// Every request but the files' must carry the header "X-Kelvor-Token" with the bridge's token.
class HttpBridge {
public:
    // Listens at `port` (0: a free one) and serves on threads of its own until the process ends.
    [[nodiscard]] static Result<std::uint16_t> start(TestShell& shell, std::string token, std::uint16_t port);
};

}
