#include "platform/keyboard.h"

#include <windows.h>
#include <mutex>
#include <string>
#include <vector>

namespace kelvor::platform {
namespace {

constexpr std::string_view keys_blocked_message = "Windows blocked the keys";

// The flags are Windows' own bits, so each event becomes its record field for field.
INPUT keyboard_record(const KeyEvent& event)
{
    INPUT record {};
    record.type = INPUT_KEYBOARD;
    record.ki.wVk = event.vk;
    record.ki.wScan = event.scan;
    record.ki.dwFlags = event.flags;
    record.ki.time = 0;
    record.ki.dwExtraInfo = 0;
    return record;
}

}

// Windows promises that the records of one SendInput call are never interleaved with others, but Wine
// inserts them one at a time, so the batches of several threads are handed over one after the other.
struct Keyboard::State {
    std::mutex send_lock;
};

Keyboard::Keyboard()
    : m_state(std::make_unique<State>())
{
}

Keyboard::~Keyboard() = default;

Result<void> Keyboard::deliver(std::span<const KeyEvent> events)
{
    // 1. One record per event, in order, all in one list.
    std::vector<INPUT> records;
    records.reserve(events.size());
    for (const auto& event : events)
        records.push_back(keyboard_record(event));
    // 2. One call for the whole list. Fewer records inserted than given means Windows refused some: it does
    //    so when the focused window belongs to a program of higher integrity (UIPI). What went in stays in.
    std::lock_guard lock(m_state->send_lock);
    const UINT inserted = ::SendInput(static_cast<UINT>(records.size()), records.data(), sizeof(INPUT));
    if (inserted != records.size())
        return fail(std::string(keys_blocked_message));
    return {};
}

}
