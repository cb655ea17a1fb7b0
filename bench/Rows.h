// Names of the benchmark rows. Every row is "operation/size/implementation",
// for example "CBC dec/4 KiB/gcrypt"; the summary table groups by them.
#pragma once

#include <cstddef>
#include <string>

#include <Tarquel/TarquelTypes.h>
#include <Tarquel/detail/Bulk.h>

namespace bench {

inline constexpr std::size_t kSizes[] = {64, 4096, std::size_t{1} << 20};
inline constexpr tarquel::TCipherMode kModes[] = {tarquel::ECB, tarquel::CBC, tarquel::CFB, tarquel::OFB};

std::string ModeName(tarquel::TCipherMode M);
/// "CBC enc", "CFB dec", ...
std::string OpName(tarquel::TCipherMode M, bool Encrypt);
/// "64 B", "4 KiB", "1 MiB", "256 MiB".
std::string SizeName(std::size_t Bytes);
/// True for the operations whose blocks are independent: ECB both ways,
/// CBC and CFB decryption.
bool IsParallel(tarquel::TCipherMode M, bool Encrypt);
/// "tarquel-avx512" and so on: Tarquel with one bulk path forced.
std::string PathImpl(tarquel::detail::TBulkPath Path);

/// Registers the groups of rows.
void RegisterModeRows();
void RegisterBlockRows();
void RegisterKeyRows();
void RegisterStringRows();
/// Columns of 100,000 short values: the batch, the single-value loops, the kernel.
void RegisterColumnRows();
void RegisterFileRows(std::size_t FileBytes);
void RegisterFormRows();
void RegisterPieceRows();
/// identify on a column of 1,000 values.
void RegisterIdentifyRows();
/// Where the file rows keep their files.
std::string FileFolder();

} // namespace bench
