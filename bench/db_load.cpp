// Load and save of a complete configuration (64 devices with their cameras, every table) on an
// encrypted database in a temporary program folder.
#include "tests/support/full_config.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// Times loading and saving one full configuration against a real database on disk. The constructor
// creates the database in a temporary folder, opens the pool and saves a generated configuration,
// so there is something to load; any failure ends the program. The destructor shuts the pool
// before deleting the folder.
struct Database {
    Database() {
        home = std::filesystem::temp_directory_path() / ("db_load_" + std::to_string(getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        setenv("TAVO_HOME", home.c_str(), 1);
        std::string error;
        // The pool is opened only if creation succeeded; 1 means it opened.
        if (!CreateDatabase((home / "sys.mdb").string(), DbPassword(), &error) || DbPool::Open() != 1) {
            fprintf(stderr, "db_load: %s %s\n", error.c_str(), DbPool::LastError().c_str());
            exit(1);
        }
        config = MakeFullConfig();
        if (SaveFullConfig(g_NvrDatabase, *config) != 0) {
            fprintf(stderr, "db_load: the configuration was not saved\n");
            exit(1);
        }
    }
    ~Database() {
        DbPool::Shutdown();
        std::filesystem::remove_all(home);
    }
    std::filesystem::path home;
    std::unique_ptr<FullConfig> config;
};

// Built on first use and shared by both benchmarks, then destroyed at program exit.
Database& Db() {
    static Database db;
    return db;
}

void BM_LoadFullConfig(benchmark::State& state) {
    // Called for its effect: setup finishes before the timed loop starts.
    Db();
    for (auto _ : state) {
        auto loaded = LoadFullConfig(g_NvrDatabase);
        benchmark::DoNotOptimize(loaded.get());
    }
}
BENCHMARK(BM_LoadFullConfig)->Unit(benchmark::kMillisecond);

void BM_SaveFullConfig(benchmark::State& state) {
    Database& db = Db();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SaveFullConfig(g_NvrDatabase, *db.config));
    }
}
BENCHMARK(BM_SaveFullConfig)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
