#!/usr/bin/env python3
"""Writes, for each named interface of WebView2.h, a class template StubX<Base> that answers
every method of the interface (inherited ones included, IUnknown's left to Base) with E_NOTIMPL.
A stand-in engine object then overrides only the methods the launcher calls.

    stub_interfaces.py WebView2.h OUTPUT.h INTERFACE...
"""
import re
import sys

header, output, names = sys.argv[1], sys.argv[2], sys.argv[3:]
text = open(header, encoding="utf-8", errors="replace").read()

interface = re.compile(
    r'MIDL_INTERFACE\("[^"]+"\)\s*(\w+)\s*:\s*public\s+(\w+)\s*\{\s*public:(.*?)\n\s*\};', re.S)
method = re.compile(r'virtual\s+(?:/\*[^*]*\*/\s*)?HRESULT\s+STDMETHODCALLTYPE\s+(\w+)\((.*?)\)\s*=\s*0;',
                    re.S)
interfaces = {m.group(1): (m.group(2), m.group(3)) for m in interface.finditer(text)}


def methods(name):
    if name == "IUnknown":
        return []
    base, body = interfaces[name]
    own = [(m.group(1), " ".join(re.sub(r"/\*.*?\*/", "", m.group(2)).split()))
           for m in method.finditer(body)]
    return methods(base) + own


lines = ["// Written by stub_interfaces.py from WebView2.h when the tests are built.",
         "#pragma once", "", '#include "webview2_sdk.h"', "",
         "#pragma GCC diagnostic push", '#pragma GCC diagnostic ignored "-Wunused-parameter"', ""]
for name in names:
    if name not in interfaces:
        sys.exit(f"stub_interfaces.py: {name} is not in {header}")
    lines += [f"template <class Base> class Stub{name} : public Base {{", "public:"]
    for method_name, parameters in methods(name):
        lines.append(f"    HRESULT STDMETHODCALLTYPE {method_name}({parameters}) override "
                     "{ return E_NOTIMPL; }")
    lines += ["};", ""]
lines += ["#pragma GCC diagnostic pop", ""]
open(output, "w", encoding="utf-8").write("\n".join(lines))
