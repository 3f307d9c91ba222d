#pragma once

#include "platform/linux/gobject_ptr.h"
#include "shell/shell.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

namespace kelvor::gtk {

using Pixbuf = platform::GObjectPtr<GdkPixbuf>;

// The picture as a pixbuf of its own; fails when the sizes and the pixels do not agree.
[[nodiscard]] Result<Pixbuf> pixbuf_of(const AppIcon& icon);

}
