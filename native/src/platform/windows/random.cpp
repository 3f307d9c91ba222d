#include "platform/random.h"

#include "platform/system_error.h"

#include <windows.h>
#include <bcrypt.h>

namespace kelvor::platform {

namespace {

// ProcessPrng (bcryptprimitives.dll, Windows 10 and later) is the system's generator for user processes;
// it cannot fail. Systems and emulators without it get BCryptGenRandom with the system's preferred generator.
using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE, SIZE_T);

ProcessPrngFunction process_prng()
{
    static const ProcessPrngFunction function = []() -> ProcessPrngFunction {
        HMODULE library = ::LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (library == nullptr)
            return nullptr;
        // The library stays loaded for the life of the process, as the function is kept.
        return reinterpret_cast<ProcessPrngFunction>(reinterpret_cast<void*>(::GetProcAddress(library, "ProcessPrng")));
    }();
    return function;
}

Result<void> fill_with_bcrypt(std::span<std::byte> bytes)
{
    // BCryptGenRandom takes at most a ULONG of bytes per call.
    while (!bytes.empty()) {
        const auto size = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
        const NTSTATUS status
            = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()), size, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status))
            return fail("BCryptGenRandom failed with status " + std::to_string(static_cast<unsigned long>(status)));
        bytes = bytes.subspan(size);
    }
    return {};
}

}

Result<void> fill_random(std::span<std::byte> bytes)
{
    if (bytes.empty())
        return {};
    if (auto function = process_prng()) {
        if (function(reinterpret_cast<PBYTE>(bytes.data()), bytes.size()))
            return {};
        return fail("ProcessPrng: " + last_system_error_text());
    }
    return fill_with_bcrypt(bytes);
}

}
