// Helpers of the C boundary: messages, modes, caller buffers.
#include "Boundary.h"

#include <Tarquel/ModeNames.h>
#include <Tarquel/SecureWipe.h>
#include <Tarquel/TextCheck.h>

#include <cstring>
#include <string_view>

#include "tarquel_messages.h"

// The SQL functions' texts are the library's.
static_assert(std::string_view(TARQUEL_MSG_KEY_NOT_SET) == tarquel::msg::KeyNotSet);
static_assert(std::string_view(TARQUEL_MSG_IV_NOT_SET) == tarquel::msg::IVNotSet);
static_assert(std::string_view(TARQUEL_MSG_NO_MEMORY) == tarquel::msg::OutOfMemory);
static_assert(std::string_view(TARQUEL_MSG_NOT_UTF8) == tarquel::msg::NotUtf8);
static_assert(std::string_view(TARQUEL_MSG_BAD_MODE_NAME) == tarquel::msg::UnknownModeName);
static_assert(std::string_view(TARQUEL_MSG_BAD_PADDING_NAME) == tarquel::msg::UnknownPaddingName);

namespace tarquel::capi {

// Copies at most kMessageSize - 1 bytes and always ends the text with a NUL: a 300-character text
// keeps its first 255, and a NULL message leaves an empty one.
void TMessage::Set(const char* Msg) noexcept {
    std::size_t N = Msg == nullptr ? 0 : std::strlen(Msg);
    if (N >= kMessageSize) N = kMessageSize - 1;
    if (N != 0) std::memcpy(Text, Msg, N);
    Text[N] = '\0';
}

TMessage& LastError() noexcept {
    // Each thread has its own message, so a failure recorded on one thread is never read or
    // overwritten by another.
    thread_local TMessage Message;
    return Message;
}

TCipherMode ToMode(int Mode) {
    switch (Mode) {
    case TARQUEL_ECB: return ECB;
    case TARQUEL_CBC: return CBC;
    case TARQUEL_CFB: return CFB;
    case TARQUEL_OFB: return OFB;
    // Any value other than the four C constants is an argument error, raised before the component
    // is touched.
    default: throw TBoundaryError{TARQUEL_E_ARGUMENT, kBadMode};
    }
}

void CheckCapacity(const void* Out, std::size_t* OutLen, std::size_t Needed) {
    // OutLen is checked first because it is both read and, on shortage, written: with Needed 24
    // and *OutLen 16, *OutLen becomes 24 so the caller can allocate and retry. Out is checked only
    // against the capacity given, so a NULL Out with *OutLen 0 passes when nothing is needed.
    CheckPointer(OutLen);
    if (*OutLen < Needed) {
        *OutLen = Needed;
        throw TBoundaryError{TARQUEL_E_BUFFER_TOO_SMALL, kTooSmall};
    }
    CheckData(Out, *OutLen);
}

void Deliver(std::string& Result, void* Out, std::size_t* OutLen) noexcept {
    // The size is written after the copy and the string is wiped last, so the only copy left is
    // the caller's.
    if (!Result.empty()) std::memmove(Out, Result.data(), Result.size());
    *OutLen = Result.size();
    WipeString(Result);
}

void WipeString(std::string& S) noexcept {
    if (!S.empty()) SecureWipe(S.data(), S.size());
}

std::string EncryptCopy(TTarquel& T, const void* Data, std::size_t Len) {
    std::string Plain = Len == 0 ? std::string() : std::string(static_cast<const char*>(Data), Len);
    std::string Result;
    try {
        T.EncryptString(Plain, Result);
    } catch (...) {
        WipeString(Plain);
        throw;
    }
    WipeString(Plain);
    return Result;
}

} // namespace tarquel::capi
