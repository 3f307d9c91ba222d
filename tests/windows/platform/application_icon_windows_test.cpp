#include "platform/application_icon.h"

#include "packaging_pictures.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <iterator>

namespace kelvor::platform {
namespace {

using testing_support::packaging_pictures;

// This test program carries the program's icon group, as the program does. The icon for the window and the
// tray is the group's own picture of the system's icon size, not another size scaled to it: the small ones are
// drawn on whole pixels and would blur if scaled.
TEST(WindowsApplicationIcon, IsTheIconGroupsPictureOfTheSystemsIconSize)
{
    const int side = ::GetSystemMetrics(SM_CXICON);
    ASSERT_EQ(::GetSystemMetrics(SM_CYICON), side);
    const auto* picture = std::ranges::find(packaging_pictures, side, &testing_support::PackagingPicture::side);
    ASSERT_NE(picture, std::end(packaging_pictures)) << "the icon group holds no picture of " << side << " pixels";
    auto expected = picture->decoded();
    ASSERT_TRUE(expected);

    auto icon = application_icon();
    ASSERT_TRUE(icon) << "the program's icon could not be read";
    EXPECT_TRUE(testing_support::same_picture(*icon, *expected));
}

}
}
