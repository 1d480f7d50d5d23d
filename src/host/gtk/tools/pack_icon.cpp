// Build step: decodes the 32×32 window icon into the raw 8-bit RGBA pixels the window takes
// (4,096 bytes, rows top to bottom, no padding) and writes them as a C++ source.
//
//   pack_icon ICON.png OUTPUT.cpp

#include <cstdio>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: pack_icon ICON.png OUTPUT.cpp\n";
        return 2;
    }
    GError* error = nullptr;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file(argv[1], &error);
    if (!loaded) {
        std::cerr << "pack_icon: " << error->message << "\n";
        return 1;
    }
    if (gdk_pixbuf_get_width(loaded) != 32 || gdk_pixbuf_get_height(loaded) != 32) {
        std::cerr << "pack_icon: " << argv[1] << " is not 32×32 pixels\n";
        return 1;
    }
    // An icon without transparency is made opaque RGBA, so the pixels always have four channels.
    GdkPixbuf* icon = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    const guchar* pixels = gdk_pixbuf_read_pixels(icon);
    int stride = gdk_pixbuf_get_rowstride(icon);

    std::ofstream out(argv[2], std::ios::trunc);
    out << "// Written by pack_icon from " << argv[1]
        << " when the program is built.\n"
           "#include \"window_icon.h\"\n\nnamespace host::gtk {\n\n"
           "const unsigned char window_icon_rgba[window_icon_bytes] = {";
    for (int y = 0; y < 32; ++y) {
        out << "\n   ";
        for (int x = 0; x < 32 * 4; ++x) {
            char byte[6];
            std::snprintf(byte, sizeof byte, " %u,", pixels[y * stride + x]);
            out << byte;
        }
    }
    out << "\n};\n\n} // namespace host::gtk\n";
    g_object_unref(icon);
    g_object_unref(loaded);
    out.close();
    return out ? 0 : 1;
}
