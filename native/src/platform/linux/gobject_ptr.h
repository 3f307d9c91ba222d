#pragma once

#include <glib-object.h>

#include <memory>

namespace kelvor::platform {

// Drops the reference to a GObject that its owner held.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Owns one reference to a GObject (a GFile, a pixbuf, a web view's content manager...) and drops it when
// destroyed, so that every path out of a function lets go of it.
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}
