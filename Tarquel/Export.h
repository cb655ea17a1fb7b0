// TARQUEL_API marks what the shared library exports: the component, its
// exception classes and the framework classes a caller uses or derives
// from. Everything else stays inside the library.
//
// Building the library defines TARQUEL_BUILDING; a program that links the
// static library on Windows defines TARQUEL_STATIC.
#pragma once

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
// record (T::ClassInfo = framework::DefineClass<...>): constinit, so that the
// record is a constant made before any code runs, except in a program that
// imports the library from its DLL on Windows, where the address of the
// parent's record is known only once the DLL is loaded and the record is
// made at start-up, before main, as any global is.
#if (defined(_WIN32) || defined(__CYGWIN__)) && !defined(TARQUEL_STATIC) && !defined(TARQUEL_BUILDING)
#define TARQUEL_CONSTINIT
#else
#define TARQUEL_CONSTINIT constinit
#endif

// TARQUEL_LOCAL keeps a member of an exported class inside the library.
#if defined(__GNUC__) && !defined(_WIN32) && !defined(__CYGWIN__)
#define TARQUEL_LOCAL __attribute__((visibility("hidden")))
#else
#define TARQUEL_LOCAL
#endif
