// A column of values decrypted in one statement by the SQLite extension,
// beside plain C++ loops over the library on the same values.
//
//   tarquel_sqlite_bench MODULE DB-FILE [ROWS]
//
// Writes DB-FILE (table t(v TEXT, r BLOB): ROWS values of 32 bytes,
// encrypted in CBC with one key and IV, as printable text in v and raw in r)
// for the Python peer to read, then prints rows per second of processor time
// for, in both forms: SQLite reading the column alone, SQLite decrypting it
// with tarquel_decrypt (tarquel_decrypt_raw), the batch loop (TBatch over the
// values from memory, 4096 at a time) and the single-value loop
// (TTarquel::DecryptString). The contenders take turns within each of the
// rounds, and the best round of each is kept. The key and IV are fixed, for
// the benchmark only.
#include <Tarquel/Batch.h>
#include <Tarquel/Tarquel.h>

#include <sqlite3.h>

#include <algorithm>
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
// the seconds it took.
double TimeQuery(sqlite3* Db, const char* Sql, long long& Result) {
    sqlite3_stmt* St = nullptr;
    Check(sqlite3_prepare_v2(Db, Sql, -1, &St, nullptr), Db, "prepare");
    sqlite3_bind_blob(St, 1, kKey.data(), static_cast<int>(kKey.size()), SQLITE_STATIC);
    sqlite3_bind_blob(St, 2, kIV.data(), static_cast<int>(kIV.size()), SQLITE_STATIC);
    const double Start = CpuSeconds();
    Check(sqlite3_step(St), Db, Sql);
    const double S = CpuSeconds() - Start;
    Result = sqlite3_column_int64(St, 0);
    sqlite3_finalize(St);
    return S;
}

// The values end to end, as a column read from a table would give them.
struct Column {
    std::vector<std::uint8_t> Data;
    std::vector<std::size_t> Offsets{0};
    explicit Column(const std::vector<std::string>& Values) {
        for (const std::string& V : Values) {
            Data.insert(Data.end(), V.begin(), V.end());
            Offsets.push_back(Data.size());
        }
    }
};

// The batch loop: every value from the IV, 4096 at a time; the seconds it
// took. The total length of the results is checked.
double TimeBatch(const tarquel::TBatch& B, const Column& C, std::size_t Expected) {
    tarquel::TBatchResult R;
    const std::size_t N = C.Offsets.size() - 1;
    std::size_t Total = 0;
    const double Start = CpuSeconds();
    for (std::size_t From = 0; From < N; From += 4096) {
        const std::size_t Count = std::min<std::size_t>(4096, N - From);
        const tarquel::TBatchInput In{C.Data, {C.Offsets.data() + From, Count + 1}};
        if (B.Decrypt(In, R) != 0) std::exit(1);
        for (std::size_t I = 0; I < Count; ++I) Total += R.Lengths[I];
    }
    const double S = CpuSeconds() - Start;
    if (Total != Expected) {
        std::fprintf(stderr, "batch: wrong total length %zu\n", Total);
        std::exit(1);
    }
    return S;
}

// The single-value loop: the same values, from memory, key loaded once.
double TimeLoop(tarquel::TTarquel& T, const std::vector<std::string>& Values, std::size_t Expected) {
    std::size_t Total = 0;
    std::string Out;
    const double Start = CpuSeconds();
    for (const std::string& V : Values) {
        T.LoadIVString(kIV);
        T.DecryptString(V, Out);
        Total += Out.size();
    }
    const double S = CpuSeconds() - Start;
    if (Total != Expected) std::exit(1);
    return S;
}

struct Best {
    double S = 1e30;
    void Take(double X) { S = std::min(S, X); }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MODULE DB-FILE [ROWS]\n", argv[0]);
        return 2;
    }
    const long Rows = argc > 3 ? std::atol(argv[3]) : 1000000;
    const int Runs = 5;

    // The values: 32-byte plaintexts, each encrypted from the IV.
    tarquel::TTarquel T;
    tarquel::TTarquel TRaw;
    T.SetCipherMode(tarquel::CBC);
    T.InitialiseString(kKey);
    TRaw.SetCipherMode(tarquel::CBC);
    TRaw.SetStringMode(tarquel::smNormal);
    TRaw.InitialiseString(kKey);
    std::vector<std::string> Values(static_cast<std::size_t>(Rows));
    std::vector<std::string> RawValues(static_cast<std::size_t>(Rows));
    for (long I = 0; I < Rows; ++I) {
        char Plain[48];
        std::snprintf(Plain, sizeof Plain, "user%08ld@example.org........", I % 100000000);
        T.LoadIVString(kIV);
        Values[static_cast<std::size_t>(I)] = T.EncryptString(std::string(Plain, 32));
        TRaw.LoadIVString(kIV);
        RawValues[static_cast<std::size_t>(I)] = TRaw.EncryptString(std::string(Plain, 32));
    }

    std::remove(argv[2]);
    sqlite3* Db = nullptr;
    Check(sqlite3_open(argv[2], &Db), Db, "open");
    Check(sqlite3_exec(Db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE t(v TEXT, r BLOB); BEGIN",
                       nullptr, nullptr, nullptr),
          Db, "create");
    sqlite3_stmt* Ins = nullptr;
    Check(sqlite3_prepare_v2(Db, "INSERT INTO t VALUES (?, ?)", -1, &Ins, nullptr), Db, "insert");
    for (std::size_t I = 0; I < Values.size(); ++I) {
        sqlite3_bind_text(Ins, 1, Values[I].data(), static_cast<int>(Values[I].size()), SQLITE_STATIC);
        sqlite3_bind_blob(Ins, 2, RawValues[I].data(), static_cast<int>(RawValues[I].size()), SQLITE_STATIC);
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

    const tarquel::TBatch Batch(kKey, kIV, tarquel::CBC, tarquel::smEncode);
    const tarquel::TBatch BatchRaw(kKey, kIV, tarquel::CBC, tarquel::smNormal);
    const Column Text(Values);
    const Column Raw(RawValues);
    const std::size_t Expected = 32u * static_cast<std::size_t>(Rows);

    Best Read, Sql, BatchText, Loop, ReadRaw, SqlRaw, BatchBytes, LoopRaw;
    long long Sum = 0;
    for (int R = 0; R < Runs; ++R) {
        Read.Take(TimeQuery(Db, "SELECT sum(length(v)) FROM t", Sum));
        Sql.Take(TimeQuery(Db, "SELECT sum(length(tarquel_decrypt(v, ?1, ?2))) FROM t", Sum));
        if (Sum != 32LL * Rows) {
            std::fprintf(stderr, "SQL: wrong total length %lld\n", Sum);
            return 1;
        }
        BatchText.Take(TimeBatch(Batch, Text, Expected));
        Loop.Take(TimeLoop(T, Values, Expected));
        ReadRaw.Take(TimeQuery(Db, "SELECT sum(length(r)) FROM t", Sum));
        SqlRaw.Take(TimeQuery(Db, "SELECT sum(length(tarquel_decrypt_raw(r, ?1, ?2))) FROM t", Sum));
        if (Sum != 32LL * Rows) {
            std::fprintf(stderr, "SQL: wrong total length %lld\n", Sum);
            return 1;
        }
        BatchBytes.Take(TimeBatch(BatchRaw, Raw, Expected));
        LoopRaw.Take(TimeLoop(TRaw, RawValues, Expected));
    }
    sqlite3_close(Db);

    const double N = static_cast<double>(Rows);
    std::printf("rows                                   %ld\n", Rows);
    std::printf("                                       %12s %12s\n", "printable", "raw");
    std::printf("sqlite, reading the column             %12.0f %12.0f rows/s\n", N / Read.S, N / ReadRaw.S);
    std::printf("sqlite, tarquel_decrypt(_raw)          %12.0f %12.0f rows/s\n", N / Sql.S, N / SqlRaw.S);
    std::printf("C++ batch loop, TBatch::Decrypt        %12.0f %12.0f rows/s\n", N / BatchText.S, N / BatchBytes.S);
    std::printf("C++ loop, TTarquel::DecryptString      %12.0f %12.0f rows/s\n", N / Loop.S, N / LoopRaw.S);
    std::printf("sqlite / (batch loop + reading)        %12.2f %12.2f\n", Sql.S / (BatchText.S + Read.S),
                SqlRaw.S / (BatchBytes.S + ReadRaw.S));
    std::printf("sqlite / single-value loop             %12.2f %12.2f\n", Sql.S / Loop.S, SqlRaw.S / LoopRaw.S);
    return 0;
}
