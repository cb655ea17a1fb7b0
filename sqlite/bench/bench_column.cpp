// A column of printable values decrypted in one statement by the SQLite
// extension, beside a plain C++ loop over the library on the same values.
//
//   tarquel_sqlite_bench MODULE DB-FILE [ROWS]
//
// Writes DB-FILE (table t(v TEXT): ROWS values of 32 bytes, encrypted in CBC
// with one key and IV, as printable text) for the Python peer to read, then
// prints rows per second of processor time for: SQLite reading the column alone, SQLite
// decrypting it with tarquel_decrypt, and the C++ loop. The key and IV are
// fixed, for the benchmark only.
#include <Tarquel/Tarquel.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

const std::string kKey = "benchmark key 16";
const std::string kIV = "8bytesIV";

// Processor time of this process: the work is single-threaded, and the
// machine may be shared, which would stretch wall time.
double CpuSeconds() {
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

void Check(int Rc, sqlite3* Db, const char* What) {
    if (Rc != SQLITE_OK && Rc != SQLITE_DONE && Rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", What, sqlite3_errmsg(Db));
        std::exit(1);
    }
}

// Runs a one-row query with the key and IV bound; returns its integer and
// the seconds it took (best of `Runs`).
double TimeQuery(sqlite3* Db, const char* Sql, long long& Result, int Runs) {
    double Best = 1e30;
    for (int R = 0; R < Runs; ++R) {
        sqlite3_stmt* St = nullptr;
        Check(sqlite3_prepare_v2(Db, Sql, -1, &St, nullptr), Db, "prepare");
        sqlite3_bind_blob(St, 1, kKey.data(), static_cast<int>(kKey.size()), SQLITE_STATIC);
        sqlite3_bind_blob(St, 2, kIV.data(), static_cast<int>(kIV.size()), SQLITE_STATIC);
        const double Start = CpuSeconds();
        Check(sqlite3_step(St), Db, Sql);
        const double S = CpuSeconds() - Start;
        Result = sqlite3_column_int64(St, 0);
        sqlite3_finalize(St);
        if (S < Best) Best = S;
    }
    return Best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MODULE DB-FILE [ROWS]\n", argv[0]);
        return 2;
    }
    const long Rows = argc > 3 ? std::atol(argv[3]) : 1000000;
    const int Runs = 3;

    // The values: 32-byte plaintexts, each encrypted from the IV.
    tarquel::TTarquel T;
    T.SetCipherMode(tarquel::CBC);
    T.InitialiseString(kKey);
    std::vector<std::string> Values(static_cast<std::size_t>(Rows));
    for (long I = 0; I < Rows; ++I) {
        char Plain[48];
        std::snprintf(Plain, sizeof Plain, "user%08ld@example.org........", I % 100000000);
        T.LoadIVString(kIV);
        Values[static_cast<std::size_t>(I)] = T.EncryptString(std::string(Plain, 32));
    }

    std::remove(argv[2]);
    sqlite3* Db = nullptr;
    Check(sqlite3_open(argv[2], &Db), Db, "open");
    Check(sqlite3_exec(Db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE t(v TEXT); BEGIN", nullptr,
                       nullptr, nullptr),
          Db, "create");
    sqlite3_stmt* Ins = nullptr;
    Check(sqlite3_prepare_v2(Db, "INSERT INTO t VALUES (?)", -1, &Ins, nullptr), Db, "insert");
    for (const std::string& V : Values) {
        sqlite3_bind_text(Ins, 1, V.data(), static_cast<int>(V.size()), SQLITE_STATIC);
        Check(sqlite3_step(Ins), Db, "insert");
        sqlite3_reset(Ins);
    }
    sqlite3_finalize(Ins);
    Check(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db, "commit");
    sqlite3_enable_load_extension(Db, 1);
    char* Err = nullptr;
    if (sqlite3_load_extension(Db, argv[1], nullptr, &Err) != SQLITE_OK) {
        std::fprintf(stderr, "load: %s\n", Err ? Err : "?");
        return 1;
    }

    long long Sum = 0;
    const double Read = TimeQuery(Db, "SELECT sum(length(v)) FROM t", Sum, Runs);
    const double Sql = TimeQuery(Db, "SELECT sum(length(tarquel_decrypt(v, ?1, ?2))) FROM t", Sum, Runs);
    if (Sum != 32LL * Rows) {
        std::fprintf(stderr, "SQL: wrong total length %lld\n", Sum);
        return 1;
    }

    // The C++ loop: the same values, from memory, key loaded once.
    double Loop = 1e30;
    for (int R = 0; R < Runs; ++R) {
        std::size_t Total = 0;
        std::string Out;
        const double Start = CpuSeconds();
        for (const std::string& V : Values) {
            T.LoadIVString(kIV);
            T.DecryptString(V, Out);
            Total += Out.size();
        }
        const double S = CpuSeconds() - Start;
        if (Total != 32u * static_cast<std::size_t>(Rows)) return 1;
        if (S < Loop) Loop = S;
    }
    sqlite3_close(Db);

    std::printf("rows                              %ld\n", Rows);
    std::printf("sqlite, reading the column        %12.0f rows/s\n", Rows / Read);
    std::printf("sqlite, tarquel_decrypt           %12.0f rows/s\n", Rows / Sql);
    std::printf("C++ loop, TTarquel::DecryptString %12.0f rows/s\n", Rows / Loop);
    std::printf("sqlite time / C++ loop time       %12.2f\n", Sql / Loop);
    return 0;
}
