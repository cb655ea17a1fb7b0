// Helpers of the C boundary: messages, modes, caller buffers.
#include "Boundary.h"

#include <Tarquel/SecureWipe.h>

#include <cstring>

namespace tarquel::capi {

void TMessage::Set(const char* Msg) noexcept {
    std::size_t N = Msg == nullptr ? 0 : std::strlen(Msg);
    if (N >= kMessageSize) N = kMessageSize - 1;
    if (N != 0) std::memcpy(Text, Msg, N);
    Text[N] = '\0';
}

TMessage& LastError() noexcept {
    thread_local TMessage Message;
    return Message;
}

TCipherMode ToMode(int Mode) {
    switch (Mode) {
    case TARQUEL_ECB: return ECB;
    case TARQUEL_CBC: return CBC;
    case TARQUEL_CFB: return CFB;
    case TARQUEL_OFB: return OFB;
    default: throw TBoundaryError{TARQUEL_E_ARGUMENT, kBadMode};
    }
}

void CheckCapacity(const void* Out, std::size_t* OutLen, std::size_t Needed) {
    CheckPointer(OutLen);
    if (*OutLen < Needed) {
        *OutLen = Needed;
        throw TBoundaryError{TARQUEL_E_BUFFER_TOO_SMALL, kTooSmall};
    }
    CheckData(Out, *OutLen);
}

void Deliver(std::string& Result, void* Out, std::size_t* OutLen) noexcept {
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
