#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>

namespace kelvor::testing_support {

#ifdef _WIN32
// The C runtime's _putenv_s sets the process's own environment too, which the Windows API reads; an empty
// value removes the variable there.
inline void set_variable(const std::string& name, const std::string& value)
{
    ::_putenv_s(name.c_str(), value.c_str());
}
inline void unset_variable(const std::string& name)
{
    ::_putenv_s(name.c_str(), "");
}
#else
inline void set_variable(const std::string& name, const std::string& value)
{
    ::setenv(name.c_str(), value.c_str(), 1);
}
inline void unset_variable(const std::string& name)
{
    ::unsetenv(name.c_str());
}
#endif

// A fresh, empty folder in the machine's temporary folder, removed with everything in it at the end.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::random_device random;
        auto base = std::filesystem::temp_directory_path();
        do
            m_path = base / ("kelvor-test-" + std::to_string(random()) + std::to_string(random()));
        while (!std::filesystem::create_directory(m_path));
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Sets and unsets environment variables, and puts every one it touched back as it was at the end.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                set_variable(name, *value);
            else
                unset_variable(name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const std::string& name, const std::string& value)
    {
        save(name);
        set_variable(name, value);
    }
    void unset(const std::string& name)
    {
        save(name);
        unset_variable(name);
    }

private:
    void save(const std::string& name)
    {
        if (m_saved.contains(name))
            return;
        const char* value = std::getenv(name.c_str());
        m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }

    std::map<std::string, std::optional<std::string>> m_saved;
};

inline std::string read_text(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

inline void write_text(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A temporary folder that HOME, XDG_DATA_HOME and TMPDIR point into for the life of the object, so that a
// test never touches the user's real data folder or crash log. The folders themselves are not created.
class TemporaryHome {
public:
    TemporaryHome()
    {
        m_environment.set("HOME", home().string());
        m_environment.set("XDG_DATA_HOME", data_home().string());
        m_environment.set("TMPDIR", temp().string());
    }

    ScopedEnvironment& environment() { return m_environment; }
    std::filesystem::path root() const { return m_root.path(); }
    std::filesystem::path home() const { return m_root.path() / "home"; }
    std::filesystem::path data_home() const { return m_root.path() / "data"; }
    std::filesystem::path data_folder() const { return data_home() / "com.quorvane.kelvor"; }
    std::filesystem::path temp() const { return m_root.path() / "tmp"; }

private:
    TemporaryFolder m_root;
    ScopedEnvironment m_environment;
};

}
