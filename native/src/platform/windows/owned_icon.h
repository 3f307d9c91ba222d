#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace kelvor::platform {

struct IconDestroyer {
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};

// Owns one icon that the program made (not one the system shares, LR_SHARED) and destroys it when it goes.
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;

}
