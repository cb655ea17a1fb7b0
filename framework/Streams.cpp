/*
 * Implements the byte streams. TStream measures its size by seeking. TMemoryStream keeps its bytes
 * in a vector with a position that may lie past the end. TNullStream discards what it is given.
 * TStdStream passes reads, writes and seeks to a C++ stream buffer, in the directions its
 * constructor allowed.
 */
#include "Streams.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

namespace framework {

// --- TStream -----------------------------------------------------------------

std::int64_t TStream::Size() {
    // The position is saved and restored, so measuring leaves the stream where it was; the end
    // offset is the length.
    const std::int64_t Pos = Seek(0, soCurrent);
    const std::int64_t End = Seek(0, soEnd);
    Seek(Pos, soBeginning);
    return End;
}

// --- TMemoryStream -----------------------------------------------------------

// The members below measure FData itself, not through the virtual Size, which
// a derived stream may answer differently.

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count) {
    // After a Seek past the end Avail is negative, and a read there returns 0 like a read at the
    // end.
    const std::int64_t Avail = Length() - FPosition;
    if (Count <= 0 || Avail <= 0) return 0;
    const std::int64_t N = std::min(Count, Avail);
    std::memcpy(Buffer, FData.data() + FPosition, static_cast<std::size_t>(N));
    FPosition += N;
    return N;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
    if (Count <= 0) return 0;
    // This keeps FPosition + Count from overflowing a 64-bit integer.
    if (Count > std::numeric_limits<std::int64_t>::max() - FPosition)
        throw EStreamError("Stream position out of range");
    const std::int64_t End = FPosition + Count;
    // A write past the end grows the data, zero-filling any gap; at length 4, Seek to 10 and Write
    // 2 gives length 12 with bytes 4 to 9 zero.
    if (End > Length()) FData.resize(static_cast<std::size_t>(End));
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
    FPosition = End;
    return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    std::int64_t Base = 0;
    switch (Origin) {
    case soBeginning: Base = 0; break;
    case soCurrent: Base = FPosition; break;
    case soEnd: Base = Length(); break;
    }
    // Positions past the end are allowed; only a result below 0 or above the 64-bit maximum
    // raises, for example Base 5 with Offset -6.
    if ((Offset < 0 && Base + Offset < 0) || (Offset > 0 && Offset > std::numeric_limits<std::int64_t>::max() - Base))
        throw EStreamError("Stream position out of range");
    FPosition = Base + Offset;
    return FPosition;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
    if (NewSize < 0) throw EStreamError("Stream size out of range");
    FData.resize(static_cast<std::size_t>(NewSize));
    // Shrinking pulls the position back to the new end; growing leaves it and fills the new bytes
    // with zeros.
    FPosition = std::min(FPosition, NewSize);
}

void TMemoryStream::Clear() noexcept {
    FData.clear();
    // clear keeps capacity, so shrink_to_fit asks the vector to release its memory as well.
    FData.shrink_to_fit();
    FPosition = 0;
}

// --- TNullStream -------------------------------------------------------------

std::int64_t TNullStream::Read(void*, std::int64_t) {
    return 0;
}

std::int64_t TNullStream::Write(const void*, std::int64_t Count) {
    // Every byte counts as written, so a caller checking the returned count sees success.
    return Count < 0 ? 0 : Count;
}

std::int64_t TNullStream::Seek(std::int64_t, TSeekOrigin) {
    // With every seek returning 0, the inherited Size and Position both answer 0.
    return 0;
}

// --- TStdStream --------------------------------------------------------------

TStdStream::TStdStream(std::istream& In) : FBuf(In.rdbuf()), FCanRead(true), FCanWrite(false) {}
// The stream buffer is taken from rdbuf and may be null; Read and Write then return 0 and Seek
// raises.
TStdStream::TStdStream(std::ostream& Out) : FBuf(Out.rdbuf()), FCanRead(false), FCanWrite(true) {}
TStdStream::TStdStream(std::iostream& InOut) : FBuf(InOut.rdbuf()), FCanRead(true), FCanWrite(true) {}

std::int64_t TStdStream::Read(void* Buffer, std::int64_t Count) {
    if (!FCanRead) throw EStreamError("Stream is not open for reading");
    if (FBuf == nullptr || Count <= 0) return 0;
    // sgetn may return fewer than Count at the end of input.
    return FBuf->sgetn(static_cast<char*>(Buffer), static_cast<std::streamsize>(Count));
}

std::int64_t TStdStream::Write(const void* Buffer, std::int64_t Count) {
    if (!FCanWrite) throw EStreamError("Stream is not open for writing");
    if (FBuf == nullptr || Count <= 0) return 0;
    return FBuf->sputn(static_cast<const char*>(Buffer), static_cast<std::streamsize>(Count));
}

std::int64_t TStdStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    if (FBuf == nullptr) throw EStreamError("Stream does not support seeking");
    // Which names both positions when the adapter reads and writes, so a seek moves them together.
    std::ios_base::openmode Which{};
    if (FCanRead) Which |= std::ios_base::in;
    if (FCanWrite) Which |= std::ios_base::out;
    std::ios_base::seekdir Dir = std::ios_base::beg;
    if (Origin == soCurrent) {
        // A buffer with separate read and write positions (a stringbuf)
        // cannot move both relative to "current": count from the read side.
        if (FCanRead && FCanWrite) {
            // The read position is made absolute and the seek is then counted from the beginning;
            // with a read position of 3 and Offset 2 both positions go to 5.
            const auto Cur = FBuf->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
            if (Cur == std::streampos(-1)) throw EStreamError("Stream does not support seeking");
            Offset += static_cast<std::int64_t>(Cur);
        } else {
            Dir = std::ios_base::cur;
        }
    } else if (Origin == soEnd) {
        Dir = std::ios_base::end;
    }
    // Dir stays at beg for soBeginning and for a soCurrent already made absolute.
    const auto Pos = FBuf->pubseekoff(static_cast<std::streamoff>(Offset), Dir, Which);
    if (Pos == std::streampos(-1)) throw EStreamError("Stream does not support seeking");
    return static_cast<std::int64_t>(Pos);
}

} // namespace framework
