// The C boundary: every C++ exception becomes a status code and its exact
// message, kept in a fixed buffer so that recording a failure allocates
// nothing.
#pragma once

#include "tarquel.h"

#include <Tarquel/Tarquel.h>

#include <cstddef>
#include <new>
#include <string>

namespace tarquel::capi {

/// Room for one message; longer texts (an operating system's) are cut.
inline constexpr std::size_t kMessageSize = 256;

/// The last message of a handle or of a thread.
struct TMessage {
    char Text[kMessageSize] = {};
    void Set(const char* Msg) noexcept;
    void Clear() noexcept { Text[0] = '\0'; }
};

/// The message of the last call on this thread that works without a
/// handle (the one-shot calls, the key files, opening a stream).
TMessage& LastError() noexcept;

/// A failure detected at the boundary itself, before the component runs.
struct TBoundaryError {
    tarquel_status Status;
    const char* Message;
};

inline constexpr const char* kNullHandle = msg::NullHandle;
inline constexpr const char* kNullPointer = msg::NullPointer;
inline constexpr const char* kBadMode = msg::UnknownMode;
inline constexpr const char* kBadDirection = msg::UnknownDirection;
inline constexpr const char* kBadFlags = msg::UnknownFlags;
inline constexpr const char* kTooSmall = msg::OutputTooSmall;
inline constexpr const char* kNoMemory = msg::OutOfMemory;
inline constexpr const char* kInternal = msg::InternalError;

/// Runs `Fn` and turns whatever it throws into a status; `Msg` receives
/// the message ("" on success).
template <class F> tarquel_status Guard(TMessage& Msg, F&& Fn) noexcept {
    try {
        Fn();
        Msg.Clear();
        return TARQUEL_OK;
    } catch (const TBoundaryError& E) {
        Msg.Set(E.Message);
        return E.Status;
    } catch (const EKeyError& E) {
        Msg.Set(E.what());
        return TARQUEL_E_KEY;
    } catch (const EFileError& E) {
        Msg.Set(E.what());
        return TARQUEL_E_FILE;
    } catch (const EInputError& E) {
        Msg.Set(E.what());
        return TARQUEL_E_INPUT;
    } catch (const EConvertError& E) {
        Msg.Set(E.what());
        return TARQUEL_E_CONVERT;
    } catch (const EInOutError& E) {
        Msg.Set(E.what());
        return TARQUEL_E_IO;
    } catch (const std::bad_alloc&) {
        Msg.Set(kNoMemory);
        return TARQUEL_E_NO_MEMORY;
    } catch (const std::exception& E) {
        Msg.Set(E.what());
        return TARQUEL_E_INTERNAL;
    } catch (...) {
        Msg.Set(kInternal);
        return TARQUEL_E_INTERNAL;
    }
}

/// Raises TARQUEL_E_ARGUMENT for a NULL pointer with a nonzero length.
inline void CheckData(const void* Data, std::size_t Len) {
    if (Data == nullptr && Len != 0) throw TBoundaryError{TARQUEL_E_ARGUMENT, kNullPointer};
}

/// Raises TARQUEL_E_ARGUMENT for a NULL pointer.
inline void CheckPointer(const void* P) {
    if (P == nullptr) throw TBoundaryError{TARQUEL_E_ARGUMENT, kNullPointer};
}

/// The component's mode for a C mode value.
TCipherMode ToMode(int Mode);

/// Checks `out`/`out_len` and that the capacity holds `Needed` bytes:
/// otherwise TARQUEL_E_BUFFER_TOO_SMALL with `*OutLen` set to `Needed`.
void CheckCapacity(const void* Out, std::size_t* OutLen, std::size_t Needed);

/// Copies `Result` to the caller's buffer, sets `*OutLen`, and wipes the
/// string's bytes.
void Deliver(std::string& Result, void* Out, std::size_t* OutLen) noexcept;

/// Wipes a string's bytes (plaintext or ciphertext copies).
void WipeString(std::string& S) noexcept;

/// The component's EncryptString of the caller's `Len` bytes at `Data`,
/// through a copy of them that is wiped whatever happens.
std::string EncryptCopy(TTarquel& T, const void* Data, std::size_t Len);

} // namespace tarquel::capi
