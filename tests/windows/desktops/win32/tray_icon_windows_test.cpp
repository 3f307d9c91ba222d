/*
 * Tests the tray's pieces without showing an icon. tray_notice maps a notification to an event and
 * a decision to open the menu. menu_text makes a label ready for a Win32 menu. tray_picture
 * chooses the picture for the notification area. The program's packaging pictures serve as the
 * reference for its own icon.
 */
#include "desktops/win32/tray_icon.h"

#include "packaging_pictures.h"
#include "platform/application_icon.h"
#include "platform/windows/icon_bitmap.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvor::win32 {
namespace {

using Kind = TrayEvent::Kind;
using Button = TrayEvent::MouseButton;
using State = TrayEvent::ButtonState;

// Version 4 notifications: the mouse's own messages, NIN_SELECT after a left click and WM_CONTEXTMENU after a
// right one. Only the left release may open the menu, and only when the tray asks for that.
TEST(TrayNotice, Table)
{
    // Each case gives a notification and the menu_on_left_click flag, then the expected event, or
    // none, and whether the menu opens.
    struct Case {
        UINT notification;
        bool menu_on_left_click;
        std::optional<TrayEvent> event;
        bool opens_menu;
    };
    // No button press opens the menu; the left release opens it only with the flag, and
    // WM_CONTEXTMENU always does. NIN_SELECT gives nothing even with the flag, so a left click
    // acts only through WM_LBUTTONUP. Double clicks report the Down state.
    const Case cases[] = {
        { WM_LBUTTONDOWN, false, TrayEvent { Kind::Click, Button::Left, State::Down }, false },
        { WM_LBUTTONUP, false, TrayEvent { Kind::Click, Button::Left, State::Up }, false },
        { WM_LBUTTONUP, true, TrayEvent { Kind::Click, Button::Left, State::Up }, true },
        { WM_RBUTTONDOWN, true, TrayEvent { Kind::Click, Button::Right, State::Down }, false },
        { WM_RBUTTONUP, false, TrayEvent { Kind::Click, Button::Right, State::Up }, false },
        { WM_MBUTTONDOWN, false, TrayEvent { Kind::Click, Button::Middle, State::Down }, false },
        { WM_MBUTTONUP, false, TrayEvent { Kind::Click, Button::Middle, State::Up }, false },
        { WM_LBUTTONDBLCLK, true, TrayEvent { Kind::DoubleClick, Button::Left, State::Down }, false },
        { WM_RBUTTONDBLCLK, false, TrayEvent { Kind::DoubleClick, Button::Right, State::Down }, false },
        { WM_MBUTTONDBLCLK, false, TrayEvent { Kind::DoubleClick, Button::Middle, State::Down }, false },
        { WM_CONTEXTMENU, false, std::nullopt, true },
        { NIN_SELECT, false, std::nullopt, false },
        { NIN_SELECT, true, std::nullopt, false },
        { NIN_KEYSELECT, false, std::nullopt, false },
        { WM_MOUSEMOVE, false, std::nullopt, false },
        { NIN_POPUPOPEN, false, std::nullopt, false },
        { NIN_BALLOONUSERCLICK, false, std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "notification 0x" << std::hex << c.notification << ", menu on left click "
                                        << c.menu_on_left_click);
        auto notice = tray_notice(c.notification, c.menu_on_left_click);
        // Presence is compared first, so the fields below are read only when both sides hold an
        // event.
        ASSERT_EQ(notice.event.has_value(), c.event.has_value());
        if (c.event) {
            EXPECT_EQ(notice.event->kind, c.event->kind);
            EXPECT_EQ(notice.event->button, c.event->button);
            EXPECT_EQ(notice.event->state, c.event->state);
        }
        EXPECT_EQ(notice.opens_menu, c.opens_menu);
    }
}

TEST(MenuText, AmpersandsShowAsThemselvesAndTextBecomesUtf16)
{
    struct Case {
        std::string_view text;
        std::wstring_view shown;
    };
    // A single ampersand in a Win32 menu marks the next letter as a shortcut, so each one is
    // doubled; "&&" becomes four.
    const Case cases[] = {
        { "Open Kelvor", L"Open Kelvor" },
        { "Save & Quit", L"Save && Quit" },
        { "&&", L"&&&&" },
        { "", L"" },
        { "Caf\xc3\xa9 \xf0\x9f\x8e\xb9", L"Caf\u00e9 \U0001F3B9" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(menu_text(c.text), c.shown);
    }
}

// The notification area shows small icons. The program's own icon (this test program carries its icon group)
// is the group's small picture at the display's scale, drawn for that size rather than scaled down from the
// large one; another picture goes to the system as it is.
TEST(TrayPicture, TheProgramsOwnIconIsTheGroupsSmallPictureAtTheDisplaysScale)
{
    auto own_image = platform::application_icon();
    ASSERT_TRUE(own_image);
    const AppIcon own = app_icon_of(*own_image);
    struct Case {
        UINT dpi;
        int side;
    };
    // The side is 16 scaled by dpi over 96: at 144 dpi, 16 × 144 / 96 = 24.
    for (const auto& c : { Case { 96, 16 }, Case { 144, 24 }, Case { 192, 32 } }) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
        auto icon = tray_picture(own, own, c.dpi);
        ASSERT_TRUE(icon) << icon.error();
        auto drawn = platform::read_icon(icon->get());
        ASSERT_TRUE(drawn) << drawn.error();
        // The reference is the packaging picture of exactly that side.
        const auto* picture
            = std::ranges::find(testing_support::packaging_pictures, c.side, &testing_support::PackagingPicture::side);
        auto expected = picture->decoded();
        ASSERT_TRUE(expected);
        EXPECT_TRUE(testing_support::same_picture(*drawn, *expected));
    }

    const AppIcon other { 2, 1, { 0x10, 0x20, 0x30, 0xff, 0x40, 0x50, 0x60, 0x80 } };
    // The other picture must come through unchanged whether or not the program's own icon is
    // given.
    for (const auto& given : { std::optional(own), std::optional<AppIcon>() }) {
        auto icon = tray_picture(other, given, 144);
        ASSERT_TRUE(icon) << icon.error();
        auto drawn = platform::read_icon(icon->get());
        ASSERT_TRUE(drawn) << drawn.error();
        EXPECT_EQ(drawn->width, 2u);
        EXPECT_EQ(drawn->height, 1u);
        // Equal raw bytes show the picture was neither rescaled nor recoloured.
        EXPECT_EQ(drawn->pixels, other.rgba);
    }
}

}
}
