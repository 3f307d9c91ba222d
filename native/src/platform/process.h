#pragma once

#include "util/result.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvor::platform {

// How a child process ended: its exit code, or nothing when a signal ended it.
struct ProcessExit {
    std::optional<int> code;

    bool succeeded() const { return code == 0; }
};

// A program started with an argument list and no shell, its standard input and standard error on the null
// device and its standard output into a pipe that this process reads. A child that is still running when
// its owner is destroyed is killed and waited for, so that no child outlives the call that started it.
class OutputProcess {
public:
    virtual ~OutputProcess() = default;

    // Starts `program` (a full path, not searched for) with `arguments` after the program's own name, each
    // one argument exactly as given. The error is the system's error text.
    [[nodiscard]] static Result<std::unique_ptr<OutputProcess>> start(
        const std::string& program, std::span<const std::string> arguments);

    // Reads up to `buffer.size()` bytes of the child's output; 0 once the output has ended.
    [[nodiscard]] virtual Result<std::size_t> read_output(std::span<std::byte> buffer) = 0;
    // Closes this end of the output pipe; a child that writes on gets a broken pipe.
    virtual void close_output() = 0;
    // Ends the child at once. A child that has already ended is no failure, and no failure is reported.
    virtual void terminate() = 0;
    // Waits until the child has ended. The error is the system's error text.
    [[nodiscard]] virtual Result<ProcessExit> wait() = 0;
};

// The curl program that web downloads run.
std::string curl_program();

}
