// The key file parser over arbitrary text: a refused text gives one of the
// fixed line-numbered messages and nothing of its content; an accepted one
// gives keys whose names, modes and roles obey the format, each found by its
// name and each usable through its handle.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <tarquel_keyring.h>

#include <Tarquel/TarquelErrors.h>

#include "FuzzSupport.h"

namespace {

namespace msg = tarquel::msg;

/// Whether `Message` is "Tarquel: Key file line N - REASON" with N from 1
/// to `Lines` and one of the known reasons.
bool FixedLineMessage(std::string_view Message, std::size_t Lines) {
    // The message must begin with exactly the KeyFileLine text; the line number is read from the
    // bytes right after it.
    const std::string_view Prefix = msg::KeyFileLine;
    if (Message.substr(0, Prefix.size()) != Prefix) return false;
    std::size_t I = Prefix.size(), N = 0;
    const std::size_t Start = I;
    // At most 12 digits are read, so N cannot overflow on a long run of digits. A 13th digit stays
    // in Rest, and Rest then matches no reason. Example: a message with "7 - " plus a reason after
    // the prefix gives N = 7.
    while (I < Message.size() && Message[I] >= '0' && Message[I] <= '9' && I - Start < 12)
        N = N * 10 + static_cast<std::size_t>(Message[I++] - '0');
    if (I == Start || N == 0 || N > Lines) return false;
    const std::string_view Rest = Message.substr(I);
    // Rest must be exactly " - " followed by one of the nine reasons, so any text of the input
    // echoed after the reason makes the match fail.
    for (const char* Reason :
         {msg::KeyFileFields, msg::KeyFileName, msg::KeyFileMode, msg::KeyFileKeyHex, msg::KeyFileKeyLength,
          msg::KeyFileIVHex, msg::KeyFileIVMissing, msg::KeyFileRoles, msg::KeyFileDuplicate})
        if (Rest == std::string(" - ") + Reason) return true;
    return false;
}

bool ValidRole(const char* Role) {
    const std::size_t Len = std::strlen(Role);
    if (Len == 0 || Len > TARQUEL_KEY_NAME_MAX) return false;
    for (std::size_t I = 0; I < Len; ++I) {
        const auto C = static_cast<unsigned char>(Role[I]);
        // Control bytes, space, DEL, comma, double quote and '#' are refused; bytes from 0x80 up
        // pass.
        if (C <= 0x20 || C == 0x7f || C == ',' || C == '"' || C == '#') return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const char* Text = reinterpret_cast<const char*>(Data);
    // Lines starts at 1, so a text without a newline counts as one line. "a\nb" counts 2, and a
    // trailing newline adds one more.
    std::size_t Lines = 1;
    for (std::size_t I = 0; I < Size; ++I) Lines += Text[I] == '\n';

    tarquel_keyring* Ring = nullptr;
    // With Size 0 the parser gets a string literal in place of Data.
    const tarquel_status St = tarquel_keyring_parse(Size == 0 ? "" : Text, Size, &Ring);
    if (St != TARQUEL_OK) {
        // A refusal must be TARQUEL_E_KEY and must leave Ring null.
        fuzz::Check(St == TARQUEL_E_KEY && Ring == nullptr, "a refused text gave another status or a keyring");
        fuzz::Check(FixedLineMessage(tarquel_last_error(), Lines),
                    std::string("unexpected message: ") + tarquel_last_error());
        return 0;
    }
    fuzz::Check(Ring != nullptr, "no keyring for an accepted text");
    for (std::size_t I = 0; I < tarquel_keyring_size(Ring); ++I) {
        const tarquel_named_key* K = tarquel_keyring_entry(Ring, I);
        const std::size_t NameLen = std::strlen(K->name);
        fuzz::Check(tarquel_key_name_valid(K->name, NameLen) == 1, "an accepted key has a bad name");
        // find must give back this entry's own index. An accepted duplicate name would make find
        // return the earlier index and fail here.
        fuzz::Check(tarquel_keyring_find(Ring, K->name, NameLen) == static_cast<long>(I), "a name is not found");
        fuzz::Check(K->mode >= TARQUEL_ECB && K->mode <= TARQUEL_OFB, "an accepted key has a bad mode");
        fuzz::Check(K->has_iv == 1 || K->mode == TARQUEL_ECB, "a chaining key without IV was accepted");
        // public_use is 1 exactly when the role list is empty, and 0 otherwise.
        fuzz::Check(K->public_use == (K->role_count == 0 ? 1 : 0), "PUBLIC and a role list disagree");
        for (std::size_t R = 0; R < K->role_count; ++R) fuzz::Check(ValidRole(K->roles[R]), "a bad role was accepted");

        tarquel_ctx* Ctx = nullptr;
        // Mode -1 with a null IV asks for the key's own mode and IV, in raw string form with
        // strict padding.
        fuzz::Check(tarquel_keyring_handle(Ring, I, -1, TARQUEL_RAW, 1, nullptr, 0, &Ctx) == TARQUEL_OK,
                    "the handle of an accepted key is refused");
        std::uint8_t Out[16];
        std::size_t OutLen = sizeof Out;
        // The 5-byte "probe" pads to one 8-byte block, so the raw ciphertext must be exactly 8
        // bytes; Out leaves room for 16.
        fuzz::Check(tarquel_encrypt_string(Ctx, "probe", 5, Out, &OutLen) == TARQUEL_OK && OutLen == 8,
                    "an accepted key does not encrypt");
    }
    tarquel_keyring_free(Ring);
    return 0;
}
