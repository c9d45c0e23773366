// Opening whatever file sits where the store lives: the store opens (moving
// a bad file aside), keeps working, and what it wrote reads back after
// reopening. Never a crash.

#include "engine/storage/prefs_store.h"
#include "tests/fuzz/fuzz_support.h"

using namespace wobble;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietLog();
    const fs::path dir = fuzz::scratchDir() / "store";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = fuzz::writeScratch("store/prefs.sqlite3", data, size);
    {
        auto store = PrefsStore::open(file, {.checkpointEvery = 4});
        if (!store->persistent()) fuzz::broken("a bad file left the store without a file");
        // Reading every key must be safe, whatever the file held.
        for (const auto& entry : store->all()) (void)store->hasKey(entry.first);
        store->setInt("Coins", 1234);
        store->writeTogether([&] {
            store->setFloat("Magnet", 10.0f);
            store->setString("date_time", "2024/01/01 00:00:00");
        });
    }
    auto again = PrefsStore::open(file);
    if (again->getInt("Coins") != 1234 || again->getFloat("Magnet") != 10.0f ||
        again->getString("date_time") != "2024/01/01 00:00:00")
        fuzz::broken("what was written did not read back");
    return 0;
}
