// Whole inputs that cannot seek (pipes, FIFOs, sys.stdin.buffer), piece by
// piece through the component's sequential operations, with the bytes of
// EncryptFile/DecryptFile.
#pragma once

#include <framework/Streams.h>

#include <Tarquel/Tarquel.h>

#include "Signals.h"

namespace tarquel::python {

/// Encrypts everything `In` holds from where it stands into `Out`, padded:
/// an empty input gives one block.
void pump_encrypt(TTarquel& T, framework::TStream& In, framework::TStream& Out, TSignalCheck& Signals);
/// Decrypts everything `In` holds into `Out` and removes the padding by
/// the component's rule for files (strict or not); an empty input writes
/// nothing.
void pump_decrypt(TTarquel& T, framework::TStream& In, framework::TStream& Out, TSignalCheck& Signals);

} // namespace tarquel::python
