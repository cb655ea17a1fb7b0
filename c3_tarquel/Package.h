// The c3_tarquel package module (libc3_tarquel.so): the registration of
// TTarquel on the component palette, and the module's resources, the palette
// bitmap and the version information.
//
//   void* Module = dlopen("libc3_tarquel.so.1.14.2.4", RTLD_NOW);
//   auto* Reg = reinterpret_cast<void (*)()>(dlsym(Module, "Register"));
//   Reg();                                   // TTarquel is on page "Zarvel"
//   framework::FindClass("TTarquel").Create(&Form);
//
// Unloading the module takes its classes off the palette and out of the
// class registry again.
#pragma once

#include <cstddef>

#define C3_TARQUEL_API extern "C" __attribute__((visibility("default")))

/// Registers TTarquel on the palette page "Zarvel", which makes it creatable
/// by name. Calling it again does nothing more.
C3_TARQUEL_API void Register();

/// A resource of the module by type and name: its bytes, with their number
/// in `*Size`, or nullptr (and 0) when there is none. Resources:
///   "BITMAP"  "TTARQUEL"         the palette bitmap, a 20 by 20 pixel,
///                                256-colour BMP file image
///   "VERSION" "VS_VERSION_INFO"  `Key=Value` lines, FileVersion=1.14.2.4 first
C3_TARQUEL_API const unsigned char* FindResource(const char* Type, const char* Name, std::size_t* Size);
