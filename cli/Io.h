// Plain reads and writes on file descriptors, exact to the byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <Tarquel/Tarquel.h>
#include <Tarquel/Version.h>
#include <framework/Exceptions.h>
#include <framework/SystemFiles.h>

#include "Options.h"

namespace tarquel::cli {

/// What `tarquel version` and `--version` print: the component's own
/// version text and the library's release, "Tarquel 1.14b (1.14.2.4)".
inline std::string VersionText() {
    return TTarquel::GetVersion() + " (" TARQUEL_VERSION_STRING ")";
}

/// Reads until `Len` bytes are in or the input ends; returns the count. A
/// short count therefore means the end of the input. A refused read raises
/// framework::EInOutError with the system's text.
inline std::size_t ReadFull(int Fd, std::uint8_t* Buf, std::size_t Len) {
    return static_cast<std::size_t>(framework::sys::ReadFull(Fd, Buf, static_cast<std::int64_t>(Len)));
}

/// Reads the whole of `Fd`.
std::string ReadAll(int Fd);

/// Writes to standard output; ToolError when that fails.
void WriteStdout(std::string_view Data);

/// The component's exception `E` as the tool reports it: "tarquel: NAME: "
/// before its message and, when the system gave a reason, the reason after
/// it in parentheses.
ToolError Named(const std::string& Name, const framework::Exception& E);

/// A path as messages name it: "-" is standard input or output.
std::string DisplayName(const std::string& Path, bool Input);

/// Refuses (ToolError) to write raw ciphertext to an output ("-": standard
/// output) that is a terminal, unless --force: it would garble the screen
/// and be lost.
void RefuseRawToTerminal(const Options& O);

/// -i IN in place of standard input ("-": standard input stays): a
/// missing file is the component's "Input file not found", any other
/// refusal says why (ToolError).
void OpenInputAsStdin(const std::string& Path);

/// `Text` less one trailing line break ("\n" or "\r\n"), if it has one.
std::string_view DropLineBreak(std::string_view Text);

} // namespace tarquel::cli
