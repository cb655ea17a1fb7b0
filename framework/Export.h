// FRAMEWORK_API marks what the shared library exports of the framework
// layer: the classes a caller uses or derives from. Everything else stays
// inside the library.
//
// Building the library defines FRAMEWORK_BUILDING; a program that links the
// static library on Windows defines FRAMEWORK_STATIC.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(FRAMEWORK_STATIC)
#define FRAMEWORK_API
#elif defined(FRAMEWORK_BUILDING)
#define FRAMEWORK_API __declspec(dllexport)
#else
#define FRAMEWORK_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define FRAMEWORK_API __attribute__((visibility("default")))
#else
#define FRAMEWORK_API
#endif

// FRAMEWORK_CONSTINIT goes before the definition of a component class's
// record (T::ClassInfo = framework::DefineClass<...>): constinit, so that
// the record is a constant made before any code runs, except in a program
// that imports the library from its DLL on Windows, where the address of
// the parent's record is known only once the DLL is loaded and the record
// is made at start-up, before main, as any global is.
#if (defined(_WIN32) || defined(__CYGWIN__)) && !defined(FRAMEWORK_STATIC) && !defined(FRAMEWORK_BUILDING)
#define FRAMEWORK_CONSTINIT
#else
#define FRAMEWORK_CONSTINIT constinit
#endif
