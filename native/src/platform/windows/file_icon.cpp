#include "platform/file_icon.h"

#include "platform/system_error.h"
#include "platform/windows/com_apartment.h"
#include "platform/windows/icon_bitmap.h"
#include "platform/windows/owned_bitmap.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <algorithm>
#include <shobjidl.h>

namespace kelvor::platform {
namespace {

// Holds one reference to a COM object and releases it when destroyed.
template <typename Interface> class ComReference {
public:
    ComReference() = default;
    ~ComReference()
    {
        if (m_object != nullptr)
            m_object->Release();
    }
    ComReference(const ComReference&) = delete;
    ComReference& operator=(const ComReference&) = delete;

    void** out() { return reinterpret_cast<void**>(&m_object); }
    Interface* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    Interface* m_object { nullptr };
};

std::wstring shell_parsing_name(std::string path)
{
    std::ranges::replace(path, '/', '\\');
    return to_wide(path);
}

}

Result<IconImage> load_item_icon(const std::string& path, std::uint32_t side)
{
    // 1. The shell's own reading of the path decides what it names; it is not trimmed or checked here.
    const std::wstring name = shell_parsing_name(path);
    // 2. The shell's items are COM objects, and this is a worker thread of its own apartment.
    ComApartment apartment;
    // 3. The item, and the factory that draws its pictures.
    ComReference<IShellItemImageFactory> factory;
    const HRESULT created
        = ::SHCreateItemFromParsingName(name.c_str(), nullptr, __uuidof(IShellItemImageFactory), factory.out());
    if (FAILED(created) || !factory)
        return fail(system_error_text("SHCreateItemFromParsingName", path, static_cast<int>(created)));
    // 4. The icon, never a thumbnail of the content, at the asked size.
    OwnedBitmap bitmap;
    const SIZE size { static_cast<LONG>(side), static_cast<LONG>(side) };
    const HRESULT drawn = factory->GetImage(size, SIIGBF_ICONONLY, bitmap.out());
    if (FAILED(drawn) || bitmap.get() == nullptr)
        return fail(system_error_text("IShellItemImageFactory::GetImage", path, static_cast<int>(drawn)));
    // 5. Its pixels as straight RGBA rows.
    return read_icon_bitmap(bitmap.get(), BitmapAlpha::Premultiplied);
}

std::string no_icon_message()
{
    return "Windows has no icon for that";
}

// Windows draws the icons of its own shell; there is no theme to choose.
void set_icon_theme_choice(IconThemeChoice)
{
}

}
