// Reading a key file: only a regular file of the reading user, closed to the
// group and to other users, and at most 1 MiB.
#include "KeyringParts.h"

#include <Tarquel/SecureWipe.h>
#include <Tarquel/TarquelErrors.h>

#if !defined(_WIN32)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarquel::capi {

namespace {

#if !defined(_WIN32)
constexpr std::size_t kMaxKeyFile = 1 << 20;

/// Closes the descriptor however the read ends.
struct TFd {
    int Fd;
    ~TFd() {
        if (Fd >= 0) ::close(Fd);
    }
};
#endif

} // namespace

std::string ReadKeyFile(const char* Path) {
#if defined(_WIN32)
    (void)Path;
    throw EFileError(msg::KeyFileUnsupported);
#else
    CheckPointer(Path);
    TFd F{::open(Path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (F.Fd < 0) throw EFileError(msg::KeyFileNotReadable);
    struct stat St {};
    if (::fstat(F.Fd, &St) != 0) throw EFileError(msg::KeyFileNotReadable);
    // The checks look at the file opened, not at a name that may change.
    if (!S_ISREG(St.st_mode)) throw EFileError(msg::KeyFileNotRegular);
    if (St.st_uid != ::geteuid()) throw EFileError(msg::KeyFileNotOwned);
    if ((St.st_mode & (S_IRWXG | S_IRWXO)) != 0) throw EFileError(msg::KeyFileOpenToOthers);
    if (static_cast<unsigned long long>(St.st_size) > kMaxKeyFile) throw EFileError(msg::KeyFileTooLarge);

    // One byte more than allowed, to see a file that grew meanwhile.
    std::string Text(kMaxKeyFile + 1, '\0');
    std::size_t Len = 0;
    for (;;) {
        const ssize_t N = ::read(F.Fd, Text.data() + Len, Text.size() - Len);
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) {
            SecureWipe(Text.data(), Len);
            throw EFileError(msg::KeyFileNotReadable);
        }
        if (N == 0) break;
        Len += static_cast<std::size_t>(N);
        if (Len == Text.size()) {
            SecureWipe(Text.data(), Len);
            throw EFileError(msg::KeyFileTooLarge);
        }
    }
    Text.resize(Len); // shrinking keeps the storage, which the caller wipes
    return Text;
#endif
}

} // namespace tarquel::capi
