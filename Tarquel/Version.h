// The library's version: the one place it is written. CMake, pkg-config,
// the shared library's soname, the tool and the Python package read it
// from here.
#pragma once

#define TARQUEL_VERSION_MAJOR 1
#define TARQUEL_VERSION_MINOR 14
#define TARQUEL_VERSION_PATCH 2
#define TARQUEL_VERSION_TWEAK 4
#define TARQUEL_VERSION_STRING "1.14.2.4"
