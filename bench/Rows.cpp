/*
 * Turns a cipher mode, direction, byte count or bulk path into the text pieces of benchmark row
 * names. Also tells which mode and direction pairs work on independent blocks.
 */
#include "Rows.h"

namespace bench {

std::string ModeName(tarquel::TCipherMode M) {
    switch (M) {
    case tarquel::ECB: return "ECB";
    case tarquel::CBC: return "CBC";
    case tarquel::CFB: return "CFB";
    case tarquel::OFB: return "OFB";
    }
    return "?";
}

std::string OpName(tarquel::TCipherMode M, bool Encrypt) {
    return ModeName(M) + (Encrypt ? " enc" : " dec");
}

std::string SizeName(std::size_t Bytes) {
    // Uses the largest unit that divides the count exactly: 1048576 gives "1 MiB", 4096 gives "4
    // KiB", and 1536 falls through to "1536 B".
    if (Bytes >= (std::size_t{1} << 20) && Bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(Bytes >> 20) + " MiB";
    if (Bytes >= 1024 && Bytes % 1024 == 0) return std::to_string(Bytes >> 10) + " KiB";
    return std::to_string(Bytes) + " B";
}

bool IsParallel(tarquel::TCipherMode M, bool Encrypt) {
    return M == tarquel::ECB || (!Encrypt && (M == tarquel::CBC || M == tarquel::CFB));
}

std::string PathImpl(tarquel::detail::TBulkPath Path) {
    return std::string("tarquel-") + tarquel::detail::bulk_path_name(Path);
}

} // namespace bench
