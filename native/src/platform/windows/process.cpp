#include "platform/process.h"

#include "platform/system_error.h"
#include "platform/windows/command_line.h"
#include "platform/windows/environment.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace kelvor::platform {
namespace {

// The exit code that `terminate` gives the child.
constexpr UINT terminated_exit_code = 1;

struct Pipe {
    Handle read_end;
    Handle write_end; // Inheritable: it becomes the child's standard output.
};

Result<Pipe> open_pipe()
{
    SECURITY_ATTRIBUTES inheritable { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inheritable, 0))
        return fail(last_system_error_text());
    Pipe pipe { Handle(read_end), Handle(write_end) };
    if (!::SetHandleInformation(pipe.read_end.get(), HANDLE_FLAG_INHERIT, 0))
        return fail(last_system_error_text());
    return pipe;
}

Result<Handle> open_null_device(DWORD access)
{
    SECURITY_ATTRIBUTES inheritable { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    Handle device(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!device.valid())
        return fail(last_system_error_text());
    return device;
}

// The list of handles that the child inherits. Without it the child would inherit every inheritable
// handle of this process, such as another thread's pipe, and hold that pipe open after its own child ended.
class InheritedHandles {
public:
    static Result<std::unique_ptr<InheritedHandles>> create(std::span<const HANDLE> handles)
    {
        auto list = std::unique_ptr<InheritedHandles>(new InheritedHandles(handles));
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        list->m_storage.resize(size);
        auto attributes = list->get();
        if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size))
            return fail(last_system_error_text());
        list->m_initialised = true;
        if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list->m_handles.data(),
                list->m_handles.size() * sizeof(HANDLE), nullptr, nullptr))
            return fail(last_system_error_text());
        return list;
    }
    ~InheritedHandles()
    {
        if (m_initialised)
            ::DeleteProcThreadAttributeList(get());
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_storage.data()); }

private:
    explicit InheritedHandles(std::span<const HANDLE> handles)
        : m_handles(handles.begin(), handles.end())
    {
    }
    std::vector<HANDLE> m_handles; // Read by the system until the list is deleted.
    std::vector<std::byte> m_storage;
    bool m_initialised { false };
};

class WindowsOutputProcess final : public OutputProcess {
public:
    WindowsOutputProcess(Handle child, Handle output)
        : m_child(std::move(child))
        , m_output(std::move(output))
    {
    }
    ~WindowsOutputProcess() override
    {
        if (m_ended)
            return;
        terminate();
        (void)wait(); // Nothing is left to report to; the wait only keeps the child from outliving the call.
    }

    Result<std::size_t> read_output(std::span<std::byte> buffer) override
    {
        DWORD count = 0;
        const auto size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
        if (::ReadFile(m_output.get(), buffer.data(), size, &count, nullptr))
            return count;
        // The child's end closed: that is the end of its output, not a failure.
        if (::GetLastError() == ERROR_BROKEN_PIPE)
            return 0;
        return fail(last_system_error_text());
    }

    void close_output() override { m_output = Handle {}; }

    // The process handle is still open, so its process cannot have been replaced by another one.
    void terminate() override
    {
        if (!m_ended)
            (void)::TerminateProcess(m_child.get(), terminated_exit_code); // Fails once it has ended; fine.
    }

    Result<ProcessExit> wait() override
    {
        if (m_ended)
            return m_exit;
        if (::WaitForSingleObject(m_child.get(), INFINITE) != WAIT_OBJECT_0)
            return fail(last_system_error_text());
        DWORD code = 0;
        if (!::GetExitCodeProcess(m_child.get(), &code))
            return fail(last_system_error_text());
        m_ended = true;
        m_exit = ProcessExit { static_cast<int>(code) };
        return m_exit;
    }

private:
    Handle m_child;
    Handle m_output;
    bool m_ended { false };
    ProcessExit m_exit;
};

}

Result<std::unique_ptr<OutputProcess>> OutputProcess::start(
    const std::string& program, std::span<const std::string> arguments)
{
    // 1. The command line: the program, then each argument quoted so that it arrives as it stands.
    const std::wstring wide_program = to_wide(program);
    std::vector<std::wstring> wide_arguments;
    for (const auto& argument : arguments)
        wide_arguments.push_back(to_wide(argument));
    std::wstring line = command_line(wide_program, wide_arguments);
    // 2. The pipe for the output and the null device for the rest, the only handles the child gets.
    TRY_ASSIGN(pipe, open_pipe());
    TRY_ASSIGN(input, open_null_device(GENERIC_READ));
    TRY_ASSIGN(errors, open_null_device(GENERIC_WRITE));
    const HANDLE inherited[] = { input.get(), pipe.write_end.get(), errors.get() };
    TRY_ASSIGN(handles, InheritedHandles::create(inherited));
    STARTUPINFOEXW startup {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = pipe.write_end.get();
    startup.StartupInfo.hStdError = errors.get();
    startup.lpAttributeList = handles->get();
    // 3. The program itself, named in full so that no search path applies, with no console window.
    PROCESS_INFORMATION started {};
    if (!::CreateProcessW(wide_program.c_str(), line.data(), nullptr, nullptr, TRUE,
            CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
            &startup.StartupInfo, &started))
        return fail(last_system_error_text_about(program));
    ::CloseHandle(started.hThread);
    // 4. Our copy of the write end closes when `pipe` goes, so the output ends when the child's copy does.
    return std::make_unique<WindowsOutputProcess>(Handle(started.hProcess), std::move(pipe.read_end));
}

std::string curl_program()
{
    // The system's own curl, in System32 of the folder that SystemRoot names.
    std::wstring folder = environment_variable(L"SystemRoot").value_or(L"C:\\Windows");
    if (folder.empty() || (folder.back() != L'\\' && folder.back() != L'/'))
        folder += L'\\';
    return to_utf8(folder + L"System32\\curl.exe");
}

}
