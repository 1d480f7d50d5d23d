#pragma once
// Owners of one reference each to a GLib, GTK, WebKit or JavaScriptCore object: the reference
// goes when its owner does, on every way out of a scope.

#include <glib-object.h>
#include <memory>

namespace host::gtk {

template <auto release> struct Release {
    template <class T> void operator()(T* object) const { release(object); }
};

// One reference to a GObject, taken over from whoever made it.
template <class T> using Owned = std::unique_ptr<T, Release<g_object_unref>>;

// A text GLib allocated for us.
using OwnedText = std::unique_ptr<gchar, Release<g_free>>;

// A new reference of our own to an object someone else holds too.
template <class T> Owned<T> share(T* object) {
    return Owned<T>(static_cast<T*>(g_object_ref(object)));
}

} // namespace host::gtk
