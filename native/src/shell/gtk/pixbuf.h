#pragma once

#include "shell/shell.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

namespace kelvor::gtk {

struct PixbufUnref {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// The picture as a pixbuf of its own; fails when the sizes and the pixels do not agree.
[[nodiscard]] Result<Pixbuf> pixbuf_of(const AppIcon& icon);

}
