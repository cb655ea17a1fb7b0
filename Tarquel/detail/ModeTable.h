// The chaining modes, one row each: the single-block steps (Modes.cpp) and
// the runs of blocks (ModeRuns.cpp) that carry them out. The engine's entry
// points (Engine.h) choose the row by the mode, here and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>

#include <Tarquel/detail/Engine.h>

namespace tarquel::detail {

/// One step on the core's Block.
using TModeStep = void (*)(TTarquelCore& C, TChain Chain) noexcept;
/// `Count` (at least 1) whole blocks at `Data`, in place; Block is set by
/// the caller afterwards.
using TModeRun = void (*)(TTarquelCore& C, TChain Chain, std::uint8_t* Data, std::size_t Count) noexcept;

struct TModeOps {
    TModeStep EncryptStep;
    TModeStep DecryptStep;
    TModeRun EncryptRun;
    TModeRun DecryptRun;
};

/// The rows, indexed by TCipherMode's value, and the row of a value
/// outside the four: steps and runs that leave the data as it is.
extern const TModeOps kModeTable[4];
extern const TModeOps kNoModeOps;

/// The row of `Mode`.
inline const TModeOps& mode_ops(TCipherMode Mode) noexcept {
    const auto I = static_cast<std::size_t>(Mode);
    return I < 4 ? kModeTable[I] : kNoModeOps;
}

void ecb_encrypt_step(TTarquelCore& C, TChain Chain) noexcept;
void ecb_decrypt_step(TTarquelCore& C, TChain Chain) noexcept;
void cbc_encrypt_step(TTarquelCore& C, TChain Chain) noexcept;
void cbc_decrypt_step(TTarquelCore& C, TChain Chain) noexcept;
void cfb_encrypt_step(TTarquelCore& C, TChain Chain) noexcept;
void cfb_decrypt_step(TTarquelCore& C, TChain Chain) noexcept;
void ofb_step(TTarquelCore& C, TChain Chain) noexcept;

void ecb_encrypt_run(TTarquelCore& C, TChain Chain, std::uint8_t* Data, std::size_t Count) noexcept;
void ecb_decrypt_run(TTarquelCore& C, TChain Chain, std::uint8_t* Data, std::size_t Count) noexcept;
void cbc_encrypt_run(TTarquelCore& C, TChain Chain, std::uint8_t* Data, std::size_t Count) noexcept;
void cbc_decrypt_run(TTarquelCore& C, TChain Chain, std::uint8_t* Data, std::size_t Count) noexcept;
void cfb_encrypt_run(TTarquelCore& C, TChain Chain, std::uint8_t* Data, std::size_t Count) noexcept;
void cfb_decrypt_run(TTarquelCore& C, TChain Chain, std::uint8_t* Data, std::size_t Count) noexcept;
void ofb_run(TTarquelCore& C, TChain Chain, std::uint8_t* Data, std::size_t Count) noexcept;

} // namespace tarquel::detail
