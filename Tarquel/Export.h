// TARQUEL_API marks what the shared library exports: the component, its
// exception classes and the framework classes a caller uses or derives
// from. Everything else stays inside the library.
//
// Building the library defines TARQUEL_BUILDING; a program that links the
// static library on Windows defines TARQUEL_STATIC.
#pragma once

#include <framework/Export.h>

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(TARQUEL_STATIC)
#define TARQUEL_API
#elif defined(TARQUEL_BUILDING)
#define TARQUEL_API __declspec(dllexport)
#else
#define TARQUEL_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define TARQUEL_API __attribute__((visibility("default")))
#else
#define TARQUEL_API
#endif

// TARQUEL_CONSTINIT goes before the definition of a component class's
// record: the framework's FRAMEWORK_CONSTINIT, for the same library.
#define TARQUEL_CONSTINIT FRAMEWORK_CONSTINIT

// TARQUEL_LOCAL keeps a member of an exported class inside the library.
#if defined(__GNUC__) && !defined(_WIN32) && !defined(__CYGWIN__)
#define TARQUEL_LOCAL __attribute__((visibility("hidden")))
#else
#define TARQUEL_LOCAL
#endif
