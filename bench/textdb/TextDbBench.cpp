// Test, the user tables' Test and the item-search dialog's reads on a
// database whose capture table and one user table hold 1,000,000 lines,
// against the same on empty tables, for SQLite and PostgreSQL: each full row
// times the empty tables beside it and is judged by the ratio (at most 1.5).

#include "BenchTarget.h"
#include "ItemSearchRules.h"
#include "PgCluster.h"
#include "PradonExt.h"
#include "TextDatabaseFlow.h"
#include "UserTableModel.h"
#include "textdb/Ado.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The one PostgreSQL server of the run. main starts it before the first Prepare and stops it
// through its folder at the end; Prepare reads its folder and login for each PostgreSQL database.
testsupport::PgServer g_server;
// Compare spells this count out in its row label, so a change here needs one there too.
constexpr int kLines = 1000000;

// Device numbers: engine (1 SQLite, 2 PostgreSQL) * 10 + (1 full, 0 empty).
int Device(int engine, bool full) { return engine * 10 + (full ? 1 : 0); }

// Builds one device's database: registers and creates it, adds the capture table and the user
// table "Items", and fills both when full is set. It gives up at the first step that fails.
bool Prepare(CPradonExt& pradon, int engine, bool full)
{
    const int dev = Device(engine, full);
    if (engine == 1) {
        // main must have set OSTREL_ROOT by now, because a std::string cannot be built from a null
        // pointer.
        const std::string folder = std::string(std::getenv("OSTREL_ROOT")) + "/db" + std::to_string(dev);
        std::filesystem::create_directories(folder);
        pradon.SetUseDatabase(dev, 1, 1, folder.c_str(), nullptr, nullptr, nullptr);
        pradon.SetAsker([](const std::string&) { return true; });
        if (!pradon.CreateDatabase(dev, 1, "q"))
            return false;
    } else {
        const std::string name = "bench" + std::to_string(dev);
        textdb::CAdoConnection master;
        // Connects to master because the bench database does not exist yet; the server's folder
        // goes in as the data source.
        const std::string conn = "Provider=SQLOLEDB.1;User ID=" + g_server.user + ";Password=" + g_server.password
            + ";Initial Catalog=master;Data Source=" + g_server.folder;
        if (!master.Connect(conn.c_str()) || !master.Execute(("CREATE DATABASE " + textdb::QuoteSqlIdentifier(name)).c_str()))
            return false;
        pradon.SetUseDatabase(dev, 1, 2, g_server.folder.c_str(), name.c_str(), g_server.user.c_str(),
            g_server.password.c_str());
    }
    // ConnectionString takes no device number, so the device has to be loaded before it is asked
    // for.
    pradon.LoadData(dev);
    textdb::CAdoConnection c;
    if (!c.Connect(pradon.ConnectionString().c_str()))
        return false;
    // The query is written into a fixed buffer and the string is then cut to the returned length,
    // so no padding NULs reach Execute.
    std::string create(2048, '\0');
    create.resize(size_t(pradon.GetCreateQuery(engine, create.data(), 2048)));
    if (!c.Execute(create.c_str()))
        return false;
    _tagUSERTABLEINFO table;
    table.strName = "Items";
    for (const char* f : {"Code", "Price"}) {
        _tagUSERTABLEINFO s;
        s.strName = f;
        s.nLength = 40;
        table.subs.push_back(s);
    }
    // The count is a field of its own, so a third name in the loop above needs a 3 here.
    table.nSubCount = 2;
    if (textcapture::SaveUserTables(pradon, dev, {table}, {[](const std::string&) { return true; }})
        != textcapture::kTextTablesCreated)
        return false;
    if (!full)
        return true;
    // SQLite counts with a recursive query: with a limit of 3, row 1 adds 2, row 2 adds 3, and row
    // 3 fails i < 3 and adds nothing. PostgreSQL needs no such prefix, as generate_series in the
    // FROM part yields the same numbers.
    const std::string series = engine == 1
        ? "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < " + std::to_string(kLines) + ") "
        : std::string();
    const std::string from = engine == 1 ? " FROM n" : " FROM generate_series(1, " + std::to_string(kLines) + ") AS n(i)";
    const std::string now = engine == 1 ? "datetime('now')" : "now()";
    // The second insert names no columns, so it relies on "Items" having one column ahead of Code
    // and Price: row 7 becomes 7, 'C7', 'P7'. It runs only if the first insert succeeded.
    return c.Execute((series + "INSERT INTO \"TextCapture\" (\"DeviceNo\", \"Camera\", \"CaptureTime\", \"TransactionNo\", \"TextLine\") SELECT 1, 1, " + now + ", i, 'ITEM ' || i" + from).c_str())
        && c.Execute((series + "INSERT INTO \"Items\" SELECT i, 'C' || i, 'P' || i" + from).c_str());
}

// Times op on the device; a full row also times the same op on the empty
// tables of the same engine beside every run of it, and is judged by the
// ratio ("vs_empty", at most 1.5). Milliseconds per op.
template <typename Op>
void Compare(benchmark::State& state, Op op)
{
    const int engine = int(state.range(0));
    const bool full = state.range(1) != 0;
    using Clock = std::chrono::steady_clock;
    // Returns seconds, the unit SetIterationTime expects.
    auto timed = [&](int dev) {
        const auto start = Clock::now();
        op(dev);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double mine = 0, empty = 0;
    // Full and empty runs alternate, so a slow spell of the machine falls on both sides of the
    // ratio. Only the device's own time is reported as iteration time, which counts because Args
    // turns on manual timing.
    for (auto _ : state) {
        const double seconds = timed(Device(engine, full));
        mine += seconds;
        if (full)
            empty += timed(Device(engine, false));
        state.SetIterationTime(seconds);
    }
    const std::string what = std::string(engine == 1 ? "SQLite" : "PostgreSQL") + (full ? ", 1,000,000 lines" : ", empty");
    // Total seconds over iterations, times 1000: 0.5 s in 100 iterations is 5 ms.
    state.counters["ms"] = mine / static_cast<double>(state.iterations()) * 1e3;
    if (full) {
        state.counters["empty_ms"] = empty / static_cast<double>(state.iterations()) * 1e3;
        // Both totals cover the same number of runs, so their quotient needs no averaging: 0.6 s
        // against 0.5 s gives 1.2, which is within 1.5.
        ReportTarget(state, what, "vs_empty", mine / empty, ETarget::AtMost, 1.5);
    } else {
        state.SetLabel(what + " (the reference)");
    }
}

void BM_SectionTest(benchmark::State& state)
{
    CPradonExt pradon;
    textcapture::CTextDatabaseFlow flow(pradon, nullptr, {});
    std::map<int, textcapture::tagDATABASEFIELDS> fields;
    // Loads the fields of both devices ahead of the timing, since a full row tests the empty
    // device as well. Only Test itself is measured.
    for (bool full : {false, true}) {
        const int dev = Device(int(state.range(0)), full);
        fields[dev] = flow.Load(dev);
    }
    Compare(state, [&](int dev) { benchmark::DoNotOptimize(flow.Test(dev, fields[dev])); });
}

void BM_UserTableTest(benchmark::State& state)
{
    CPradonExt pradon;
    Compare(state, [&](int dev) { benchmark::DoNotOptimize(textcapture::TestUserTables(pradon, dev)); });
}

void BM_ItemSearchOpen(benchmark::State& state)
{
    CPradonExt pradon;
    // The load is part of the measured operation here, and the reads after it depend on it.
    Compare(state, [&](int dev) {
        pradon.LoadData(dev);
        const int type = pradon.GetDatabaseTypeEx(dev);
        const auto tables = textcapture::TableChoices(pradon.UserTableNames(dev));
        std::string fields(1024, '\0');
        fields.resize(size_t(pradon.GetUserFieldsByTable(dev, "Items", fields.data(), 1024)));
        // The sum uses every result, so the compiler cannot drop a read as unused.
        benchmark::DoNotOptimize(type + int(tables.size()) + int(fields.size()));
    });
}

void Args(benchmark::internal::Benchmark* b)
{
    // Registers the empty row before the full one for each engine, so the reference comes first in
    // the listing.
    for (int engine : {1, 2})
        for (int full : {0, 1})
            b->Args({engine, full});
    b->ArgNames({"engine", "full"})->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK(BM_SectionTest)->Apply(Args);
BENCHMARK(BM_UserTableTest)->Apply(Args);
BENCHMARK(BM_ItemSearchOpen)->Apply(Args);

} // namespace

int main(int argc, char** argv)
{
    // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds the
    // real path, which the final removal uses.
    char rootTemplate[] = "/tmp/otextdb-XXXXXX";
    if (!::mkdtemp(rootTemplate))
        return 1;
    ::setenv("OSTREL_ROOT", rootTemplate, 1);
    textdb::SetComErrorSink([](const std::string& text) { std::fputs(text.c_str(), stderr); });
    std::string error;
    if (!testsupport::StartPgCluster(g_server, error)) {
        std::fprintf(stderr, "cannot start PostgreSQL: %s\n", error.c_str());
        return 1;
    }
    int rc = 0;
    {
        // This object is gone before the benchmarks start. Each of them makes its own CPradonExt
        // and reaches the databases by device number.
        CPradonExt pradon;
        // A failure does not end the loops, so one run reports each database that could not be
        // prepared; the benchmarks are then skipped.
        for (int engine : {1, 2})
            for (bool full : {false, true})
                if (!Prepare(pradon, engine, full)) {
                    std::fprintf(stderr, "cannot prepare the databases (engine %d)\n", engine);
                    rc = 1;
                }
    }
    if (rc == 0) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    // Reached after a failed preparation too, so the server does not outlive the run. It is
    // stopped before the folder tree is deleted.
    testsupport::StopPgCluster(g_server.folder, error);
    std::filesystem::remove_all(rootTemplate);
    return rc;
}
