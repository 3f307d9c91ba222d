#include "desktops/win32/file_dialogs.h"

#include "platform/system_error.h"
#include "platform/thread.h"
#include "platform/windows/wide_text.h"

#include <objbase.h>
#include <shobjidl.h>

#include <cstddef>
#include <exception>
#include <memory>

namespace kelvor::win32 {

namespace {

// The dialog runs the shell's code, and other programs' extensions inside it, on its thread: it gets the stack
// that a program's threads get by default.
constexpr std::size_t dialog_stack_bytes = 2 * 1024 * 1024;

// Releases a COM object when it goes.
template <typename Interface> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr()
    {
        if (m_object != nullptr)
            m_object->Release();
    }
    Interface* operator->() const { return m_object; }
    Interface& operator*() const { return *m_object; }
    Interface** out() { return &m_object; }

private:
    Interface* m_object { nullptr };
};

Result<void> checked(HRESULT result, std::string_view call)
{
    if (FAILED(result))
        return fail(platform::system_error_text(call, {}, static_cast<int>(result)));
    return {};
}

// The chosen item's path; an item that is no file or folder of the file system (a library, a phone) has
// none.
Result<std::optional<std::string>> chosen_path(IFileOpenDialog& dialog)
{
    ComPtr<IShellItem> item;
    TRY(checked(dialog.GetResult(item.out()), "IFileOpenDialog::GetResult"));
    wchar_t* path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)))
        return fail("the chosen item is not on this computer's file system");
    // Unpaired surrogates, which file names may hold, read as U+FFFD in the page's text.
    std::string text = platform::to_utf8(path);
    ::CoTaskMemFree(path);
    return std::optional<std::string> { std::move(text) };
}

// On the dialog's own thread, in a COM apartment of its own.
Result<std::optional<std::string>> ask(PickKind kind)
{
    ComPtr<IFileOpenDialog> dialog;
    TRY(checked(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                    reinterpret_cast<void**>(dialog.out())),
        "CoCreateInstance(FileOpenDialog)"));
    if (kind == PickKind::Folder) {
        FILEOPENDIALOGOPTIONS options = 0;
        TRY(checked(dialog->GetOptions(&options), "IFileOpenDialog::GetOptions"));
        TRY(checked(dialog->SetOptions(options | FOS_PICKFOLDERS), "IFileOpenDialog::SetOptions"));
    }
    HRESULT shown = dialog->Show(nullptr);
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return std::optional<std::string> {};
    TRY(checked(shown, "IFileOpenDialog::Show"));
    return chosen_path(*dialog);
}

}

void show_pick_dialog(PickKind kind, PickCallback done)
{
    // The caller learns of a thread that could not start too, so the callback outlives the body's copy of it.
    auto shared_done = std::make_shared<PickCallback>(std::move(done));
    auto body = [kind, shared_done] {
        try {
            HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
            if (FAILED(com))
                return (*shared_done)(fail(platform::system_error_text("CoInitializeEx", {}, static_cast<int>(com))));
            auto answer = ask(kind);
            ::CoUninitialize();
            (*shared_done)(std::move(answer));
        } catch (...) {
            std::terminate(); // A fault of ours, with nobody to tell: the fatal-error routine records it.
        }
    };
    // The platform's thread, like every thread of the program, so that a crash in the dialog leaves its record.
    if (auto started = platform::start_detached_thread(std::move(body), dialog_stack_bytes); !started)
        (*shared_done)(fail("the file dialog could not start its thread: " + started.error()));
}

}
