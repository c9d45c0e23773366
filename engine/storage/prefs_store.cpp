#include "engine/storage/prefs_store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <vector>

#include "engine/core/log.h"

namespace wobble {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void PrefsStore::CloseDb::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void PrefsStore::FinalizeStatement::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

namespace {

using Db = std::unique_ptr<sqlite3, PrefsStore::CloseDb>;
using Statement = std::unique_ptr<sqlite3_stmt, PrefsStore::FinalizeStatement>;

constexpr const char* kAppDirectory = "wobble-lanes";

// Values of the type column; they are part of the file format.
enum StoredType : int { kStoredInt = 0, kStoredFloat = 1, kStoredString = 2 };

// SQLite's own busy handler sleeps a millisecond or more per retry, far longer
// than another connection holds the write lock for one small commit; short
// naps first keep a contended set() within a frame.
int waitWhileBusy(void* arg, int attempt) {
    auto& wait = *static_cast<PrefsStore::BusyWait*>(arg);
    auto now = Clock::now();
    if (attempt == 0) wait.since = now;
    if (now - wait.since >= wait.timeout) return 0;
    std::this_thread::sleep_for(attempt < 50 ? std::chrono::microseconds(20) : std::chrono::microseconds(1000));
    return 1;
}

std::string errorText(sqlite3* db, int rc) {
    const char* message = db ? sqlite3_errmsg(db) : nullptr;
    return message && *message ? message : sqlite3_errstr(rc);
}

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    return Statement(stmt);
}

// Steps to the end; the first column of the first row, if any, goes to firstValue.
int run(sqlite3_stmt* stmt, std::string* firstValue = nullptr) {
    int rc;
    bool first = true;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (firstValue && first) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            *firstValue = text ? reinterpret_cast<const char*>(text) : "";
        }
        first = false;
    }
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int runOnce(sqlite3* db, const char* sql, std::string* firstValue = nullptr) {
    Statement stmt = prepare(db, sql);
    if (!stmt) return sqlite3_errcode(db);
    return run(stmt.get(), firstValue);
}

// A null pointer would bind SQL NULL, and an empty view may carry one.
int bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    return sqlite3_bind_text64(stmt, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    int size = sqlite3_column_bytes(stmt, column);
    return bytes ? std::string(bytes, static_cast<size_t>(size)) : std::string();
}

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
    return text;
}

fs::path withSuffix(fs::path path, std::string_view suffix) {
    path += suffix;
    return path;
}

bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The one table, as SQLite keeps it in sqlite_schema after "CREATE TABLE ":
// part of the file format.
constexpr const char* kTable =
    "prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID";

// SQLITE_OK when the schema is empty or exactly kTable; SQLITE_MISMATCH with
// `found` describing the first object that differs.
int checkSchema(sqlite3* db, std::string& found) {
    Statement rows = prepare(db, "SELECT type, name, sql FROM sqlite_schema WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    if (!rows) return sqlite3_errcode(db);
    const std::string expected = std::string("CREATE TABLE ") + kTable;
    int rc;
    int objects = 0;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        const std::string type = columnText(rows.get(), 0), name = columnText(rows.get(), 1);
        const std::string sql = columnText(rows.get(), 2);
        if (++objects == 1 && type == "table" && name == "prefs" && sql == expected) continue;
        found = type + " " + name + (sql.empty() ? "" : ": " + sql.substr(0, 200));
        return SQLITE_MISMATCH;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Reads every row of a table checked by checkSchema into `into`; keys whose
// stored value does not match their type go to `mismatched`.
int readRows(sqlite3* db, MemoryPrefs& into, std::vector<std::string>& mismatched) {
    std::string hasTable;
    int rc = runOnce(db, "SELECT 'yes' FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'", &hasTable);
    if (rc != SQLITE_OK || hasTable != "yes") return rc;
    Statement rows = prepare(db, "SELECT key, type, value FROM prefs");
    if (!rows) return sqlite3_errcode(db);
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = rows.get();
        int typeColumn = sqlite3_column_type(row, 1);
        int valueColumn = sqlite3_column_type(row, 2);
        std::string key = columnText(row, 0);
        int type = typeColumn == SQLITE_INTEGER ? sqlite3_column_int(row, 1) : -1;
        if (type == kStoredInt && valueColumn == SQLITE_INTEGER) {
            sqlite3_int64 value = sqlite3_column_int64(row, 2);
            if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
                into.set(key, static_cast<int32_t>(value));
                continue;
            }
        } else if (type == kStoredFloat && valueColumn == SQLITE_FLOAT) {
            into.set(key, static_cast<float>(sqlite3_column_double(row, 2)));
            continue;
        } else if (type == kStoredFloat && valueColumn == SQLITE_NULL) {
            // SQLite stores a NaN as NULL.
            into.set(key, std::numeric_limits<float>::quiet_NaN());
            continue;
        } else if (type == kStoredString && valueColumn == SQLITE_TEXT) {
            into.set(key, columnText(row, 2));
            continue;
        }
        mismatched.push_back(std::move(key));
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

fs::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

fs::path PrefsStore::defaultDirectory() {
    // A relative XDG_DATA_HOME is invalid under the XDG base directory rules.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
        return fs::path(xdg) / kAppDirectory;
    }
    return homeDirectory() / ".local" / "share" / kAppDirectory;
}

std::unique_ptr<PrefsStore> PrefsStore::open(const fs::path& file, const PrefsStoreOptions& options) {
    std::unique_ptr<PrefsStore> store(new PrefsStore(file, options));
    store->start();
    return store;
}

PrefsStore::PrefsStore(fs::path file, const PrefsStoreOptions& options)
    : file_(std::move(file)),
      options_(options),
      queue_(2 * static_cast<size_t>(std::max(1, options.wakeWriterAt))),
      checkpointAt_(std::max(1, options.checkpointEvery)) {
    busy_.timeout = options_.busyTimeout;
}

PrefsStore::~PrefsStore() {
    // Nothing handed over is dropped: the writer finishes every batch queued
    // before it stops. Writes still held (a store closed inside a
    // frame) and ones that could not be saved yet go in one last commit.
    stopWriter();
    if (db_) {
        Batch last;
        last.kind = BatchKind::Closing;
        for (const auto& key : held_) {
            const PrefValue* value = values_.find(key);
            last.writes.push_back({key, value ? std::optional<PrefValue>(*value) : std::nullopt});
        }
        if (!last.writes.empty() || !unsaved_.empty()) write(last);
    }
    logReports();
}

void PrefsStore::start() {
    std::error_code ec;
    if (fs::path dir = file_.parent_path(); !dir.empty()) fs::create_directories(dir, ec);
    std::string reason;
    OpenResult result = OpenResult::Unusable;
    if (ec) {
        reason = "cannot create its directory: " + ec.message();
    } else if (present(file_) && !fs::is_regular_file(fs::status(file_, ec))) {
        reason = "not a regular file";
        if (moveAside(reason)) result = tryOpen(reason);
    } else {
        result = tryOpen(reason);
        if (result == OpenResult::Unusable && present(file_) && moveAside(reason)) result = tryOpen(reason);
    }
    if (result != OpenResult::Ok) {
        values_ = MemoryPrefs();
        Log::global().warning("cannot use the preferences file " + file_.string() + " (" + reason +
                              "); preferences will last for this run only");
        return;
    }
    if (options_.writerThread) writer_ = std::thread([this] { runWriter(); });
}

PrefsStore::OpenResult PrefsStore::tryOpen(std::string& reason) {
    values_ = MemoryPrefs();
    auto failed = [&](sqlite3* db, int rc) {
        reason = errorText(db, rc);
        int primary = rc & 0xff;
        // A lock held too long or a lack of memory says nothing about the file.
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_NOMEM) return OpenResult::Busy;
        return OpenResult::Unusable;
    };

    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) return failed(db.get(), rc);
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_handler(db.get(), waitWhileBusy, &busy_);
    // Until the file has passed its checks, closing must not checkpoint a WAL
    // into it: an unusable file is moved aside exactly as it was found.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        reason = "the file is read-only";
        return OpenResult::Unusable;
    }
    const bool wal = options_.journal == PrefsJournal::Wal;
    // This connection is the file's only user while the game runs: it takes
    // the file's lock at its first read and keeps it until it closes. A
    // commit then takes no lock of its own, and the WAL's index lives in this
    // process's memory instead of a shared-memory file. It must be set before
    // the first read, which is the first time the WAL is looked at. Another
    // process opening the file meanwhile finds it busy and runs without it,
    // leaving the file as it is.
    if (wal && (rc = runOnce(db.get(), "PRAGMA locking_mode=EXCLUSIVE")) != SQLITE_OK) return failed(db.get(), rc);

    std::string check;
    if (rc = runOnce(db.get(), "PRAGMA quick_check", &check); rc != SQLITE_OK) return failed(db.get(), rc);
    if (check != "ok") {
        reason = "integrity check failed: " + check;
        return OpenResult::Unusable;
    }

    // A file is ours only if its schema is exactly the one created below (or
    // empty). Anything else, say a prefs table without its primary key, would
    // take every write as a new row that no read sees: it is unusable like a
    // damaged file, checked before anything is written so it is moved aside
    // untouched.
    if (std::string found; (rc = checkSchema(db.get(), found)) != SQLITE_OK) {
        if (rc != SQLITE_MISMATCH) return failed(db.get(), rc);
        reason = "not a Wobble Lanes preferences file: its schema is not the one this program creates (found " +
                 found + ")";
        return OpenResult::Unusable;
    }
    std::vector<std::string> mismatched;
    if (rc = readRows(db.get(), values_, mismatched); rc != SQLITE_OK) return failed(db.get(), rc);

    // Every commit writes each page it changed whole, and the WAL sums every
    // byte of it; the game's few keys fit a small page. Only a new file takes
    // it (SQLite fixes the size once a table exists), so an older file keeps
    // the size it has.
    if (rc = runOnce(db.get(), "PRAGMA page_size=1024"); rc != SQLITE_OK) return failed(db.get(), rc);
    std::string mode;
    rc = runOnce(db.get(), wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE", &mode);
    if (rc != SQLITE_OK) return failed(db.get(), rc);
    if (mode != (wal ? "wal" : "delete")) {
        reason = std::string("cannot switch to ") + (wal ? "WAL" : "rollback") + " journal mode (still " + mode + ")";
        return OpenResult::Busy;
    }
    // In WAL mode a commit is complete once its frames are written to the WAL
    // file: they are in the kernel's page cache, so a process killed right
    // after set() returns loses nothing. NORMAL skips the fsync per commit,
    // which costs milliseconds on a phone's flash; the price is that a power
    // cut may drop the last few commits, never corrupt the file.
    if (rc = runOnce(db.get(), "PRAGMA synchronous=NORMAL"); rc != SQLITE_OK) return failed(db.get(), rc);
    // checkpointIfDue() decides when to copy the WAL back, so that a failed
    // checkpoint is reported rather than ignored.
    if (wal && (rc = runOnce(db.get(), "PRAGMA wal_autocheckpoint=0")) != SQLITE_OK) return failed(db.get(), rc);
    rc = runOnce(db.get(), (std::string("CREATE TABLE IF NOT EXISTS ") + kTable).c_str());
    if (rc != SQLITE_OK) return failed(db.get(), rc);

    Statement upsert = prepare(db.get(), "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)");
    Statement erase = prepare(db.get(), "DELETE FROM prefs WHERE key = ?1");
    Statement begin = prepare(db.get(), "BEGIN IMMEDIATE");
    Statement commit = prepare(db.get(), "COMMIT");
    Statement rollback = prepare(db.get(), "ROLLBACK");
    // An UPDATE that changes nothing leaves the page clean and writes no
    // frame; a REPLACE deletes and inserts the row, which always does.
    Statement rewrite =
        prepare(db.get(), "INSERT OR REPLACE INTO prefs SELECT key, type, value FROM prefs WHERE key = ?1");
    if (!upsert || !erase || !begin || !commit || !rollback || !rewrite)
        return failed(db.get(), sqlite3_errcode(db.get()));

    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    upsert_ = std::move(upsert);
    erase_ = std::move(erase);
    begin_ = std::move(begin);
    commit_ = std::move(commit);
    rollback_ = std::move(rollback);
    rewrite_ = std::move(rewrite);
    db_ = std::move(db);
    if (wal) sqlite3_wal_hook(db_.get(), noteWalFrames, this);
    for (const auto& key : mismatched) {
        Log::global().warning("ignoring preference \"" + key + "\" in " + file_.string() +
                              ": its stored value does not match its type");
    }
    return OpenResult::Ok;
}

std::optional<MemoryPrefs> PrefsStore::readBack() const {
    if (!db_) return std::nullopt;
    // Once the writer is idle with nothing queued, the connection is free
    // until the next hand-over, which only this thread makes.
    if (writer_.joinable()) {
        std::unique_lock lock(handOver_);
        waitForWriter(lock, [&] { return landedCount_ == handedOver_ && !writing_; });
    }
    MemoryPrefs held;
    std::vector<std::string> mismatched;
    if (int rc = readRows(db_.get(), held, mismatched); rc != SQLITE_OK) {
        Log::global().warning("cannot read back the preferences file " + file_.string() + ": " +
                              errorText(db_.get(), rc));
        return std::nullopt;
    }
    return held;
}

bool PrefsStore::moveAside(const std::string& reason) {
    const fs::path stem = withSuffix(file_, ".corrupt-" + utcStamp());
    fs::path aside = stem;
    auto taken = [](const fs::path& p) {
        return present(p) || present(withSuffix(p, "-wal")) || present(withSuffix(p, "-shm"));
    };
    for (int n = 1; taken(aside); ++n) aside = withSuffix(withSuffix(stem, "-"), std::to_string(n));

    std::error_code ec;
    fs::rename(file_, aside, ec);
    if (ec) {
        Log::global().warning("cannot move the unusable preferences file " + file_.string() + " aside to " +
                              aside.string() + ": " + ec.message());
        return false;
    }
    // A WAL left beside a fresh database would be replayed into it, bringing
    // back pages of the file just moved aside.
    for (std::string_view suffix : {"-wal", "-shm"}) {
        fs::path from = withSuffix(file_, suffix);
        if (!present(from)) continue;
        fs::rename(from, withSuffix(aside, suffix), ec);
        if (ec && !fs::remove(from, ec)) {
            Log::global().warning("cannot move the stale file " + from.string() + " aside: " + ec.message());
            return false;
        }
    }
    Log::global().warning("the preferences file " + file_.string() + " could not be used (" + reason +
                          "); moved it to " + aside.string() + " and starting with empty preferences");
    recovery_ = PrefsRecovery{file_, aside, reason};
    return true;
}

int32_t PrefsStore::getInt(std::string_view key, int32_t absent) const { return values_.getInt(key, absent); }
float PrefsStore::getFloat(std::string_view key, float absent) const { return values_.getFloat(key, absent); }
std::string PrefsStore::getString(std::string_view key, std::string_view absent) const {
    return values_.getString(key, absent);
}
bool PrefsStore::hasKey(std::string_view key) const { return values_.hasKey(key); }
std::map<std::string, PrefValue, std::less<>> PrefsStore::all() const { return values_.all(); }

// A set that leaves a key as it is has nothing to write: what memory holds
// is in the file or on its way there (this connection is the file's only
// writer, and every change is handed over with the value it has). Floats compare by their bits, so -0 after 0 is a change.
bool PrefsStore::holds(std::string_view key, int32_t value) const {
    const PrefValue* held = values_.find(key);
    const auto* i = held ? std::get_if<int32_t>(held) : nullptr;
    return i && *i == value;
}

bool PrefsStore::holds(std::string_view key, float value) const {
    const PrefValue* held = values_.find(key);
    const auto* f = held ? std::get_if<float>(held) : nullptr;
    return f && std::memcmp(f, &value, sizeof value) == 0;
}

bool PrefsStore::holds(std::string_view key, std::string_view value) const {
    const PrefValue* held = values_.find(key);
    const auto* text = held ? std::get_if<std::string>(held) : nullptr;
    return text && *text == value;
}

void PrefsStore::setInt(std::string_view key, int32_t value) {
    const CostRecorder::Scope timed(options_.callCosts);
    if (holds(key, value)) return;
    values_.set(key, value);
    commit(key);
}

void PrefsStore::setFloat(std::string_view key, float value) {
    const CostRecorder::Scope timed(options_.callCosts);
    if (holds(key, value)) return;
    values_.set(key, value);
    commit(key);
}

void PrefsStore::setString(std::string_view key, std::string_view value) {
    const CostRecorder::Scope timed(options_.callCosts);
    if (holds(key, value)) return;
    values_.set(key, std::string(value));
    commit(key);
}

void PrefsStore::deleteKey(std::string_view key) {
    const CostRecorder::Scope timed(options_.callCosts);
    if (!values_.hasKey(key)) return;
    values_.deleteKey(key);
    commit(key);
}

void PrefsStore::writeTogether(const std::function<void()>& writes) {
    ++togetherDepth_;
    writes();
    if (--togetherDepth_ > 0 || together_.empty()) return;
    std::set<std::string, std::less<>> keys;
    keys.swap(together_);
    if (!db_) return;
    // Inside a held frame the whole frame is one commit already.
    if (holding_) {
        held_.merge(keys);
        return;
    }
    handOver(keys, BatchKind::Together, true, true);
}

void PrefsStore::commit(std::string_view key) {
    if (togetherDepth_ > 0) {
        together_.emplace(key);
        return;
    }
    if (!db_) return;
    if (holding_) {
        held_.emplace(key);
        return;
    }
    const std::string_view one[] = {key};
    handOver(one, BatchKind::One, true, true);
}

void PrefsStore::commitHeldWrites() {
    holding_ = false;
    if (held_.empty()) return;
    const CostRecorder::Scope timed(options_.callCosts);
    if (db_) handOver(held_, BatchKind::Frame, options_.frameShown && options_.frameShown(), false);
    held_.clear();
}

template <class Keys>
void PrefsStore::handOver(const Keys& keys, BatchKind kind, bool urgent, bool wait) {
    building_.kind = kind;
    building_.writes.clear();
    for (const auto& key : keys) {
        const PrefValue* value = values_.find(key);
        building_.writes.push_back({std::string(key), value ? std::optional<PrefValue>(*value) : std::nullopt});
    }
    if (!writer_.joinable()) {
        write(building_);
        ++handedOver_;
        landedCount_ = handedOver_;
        logReports();
        return;
    }
    bool wake = false;
    {
        std::unique_lock lock(handOver_);
        waitForWriter(lock, [&] { return queued_ < queue_.size(); });
        std::swap(queue_[(queueHead_ + queued_) % queue_.size()], building_);
        ++queued_;
        ++handedOver_;
        // A writer that is awake takes this batch too before it sleeps again.
        wake = !writerAwake_ && (urgent || queued_ >= static_cast<size_t>(std::max(1, options_.wakeWriterAt)));
        if (wake) {
            writerAwake_ = true;
            ++writerWakeUps_;
        }
    }
    if (wake) workToDo_.notify_one();
    if (wait) {
        awaitCommitted(handedOver_);
    } else {
        logReports();
    }
}

template <class Done>
void PrefsStore::waitForWriter(std::unique_lock<std::mutex>& lock, Done done) const {
    if (done()) return;
    if (!writerAwake_) {
        writerAwake_ = true;
        ++writerWakeUps_;
        workToDo_.notify_one();
    }
    frameThreadWaits_ = true;
    landed_.wait(lock, done);
    frameThreadWaits_ = false;
}

void PrefsStore::awaitCommitted(uint64_t commits) {
    if (writer_.joinable()) {
        std::unique_lock lock(handOver_);
        waitForWriter(lock, [&] { return landedCount_ >= commits; });
    }
    logReports();
}

void PrefsStore::logReports() {
    std::vector<std::string> reports;
    {
        const std::lock_guard lock(handOver_);
        if (reports_.empty()) return;
        reports.swap(reports_);
    }
    for (const auto& text : reports) Log::global().warning(text);
}

void PrefsStore::stopWriter() {
    if (!writer_.joinable()) return;
    {
        const std::lock_guard lock(handOver_);
        stopping_ = true;
    }
    workToDo_.notify_one();
    writer_.join();
}

void PrefsStore::report(std::string text) {
    const std::lock_guard lock(handOver_);
    reports_.push_back(std::move(text));
}

void PrefsStore::runWriter() {
    std::unique_lock lock(handOver_);
    // Tells the frame thread of progress, only if it waits for some; called
    // with the lock released, the flag read while it was held.
    auto tell = [&](bool frameThreadWaits) {
        if (frameThreadWaits) landed_.notify_one();
    };
    for (;;) {
        workToDo_.wait(lock, [&] { return writerAwake_ || stopping_; });
        // Everything queued goes, the batches that came while it wrote too,
        // before it sleeps again; stopping still writes what was handed over.
        while (queued_ > 0) {
            std::swap(current_, queue_[queueHead_]);
            queueHead_ = (queueHead_ + 1) % queue_.size();
            --queued_;
            writing_ = true;
            bool waits = frameThreadWaits_;
            lock.unlock();
            // A slot is free again: a hand-over waiting for one may go on.
            tell(waits);
            write(current_);
            current_.writes.clear();
            lock.lock();
            ++landedCount_;
            waits = frameThreadWaits_;
            lock.unlock();
            tell(waits);
            // After the commit has landed, so the frame that waits for it does
            // not wait for the checkpoint's syncs too; the next commit waits
            // only if it comes while they run.
            checkpointIfDue();
            lock.lock();
            writing_ = false;
            if (frameThreadWaits_) landed_.notify_one();
        }
        if (stopping_) return;
        writerAwake_ = false;
    }
}

// The batch's keys join the ones a failed commit left behind: one
// transaction writes them all, and a failure keeps them all for the next try.
void PrefsStore::write(Batch& batch) {
    const bool firstFailure = unsaved_.empty();
    if (firstFailure && batch.writes.empty()) return;
    if (options_.beforeCommit) options_.beforeCommit();
    bool ok = false;
    if (firstFailure) {
        ok = batch.writes.empty() || writeAll(batch.writes);
        if (!ok)
            for (auto& w : batch.writes) unsaved_.insert_or_assign(w.key, std::move(w.value));
    } else {
        for (auto& w : batch.writes) unsaved_.insert_or_assign(w.key, std::move(w.value));
        std::vector<KeyWrite> all;
        all.reserve(unsaved_.size());
        for (const auto& [key, value] : unsaved_) all.push_back({key, value});
        ok = writeAll(all);
        if (ok) unsaved_.clear();
    }
    if (ok) {
        if (options_.afterCommit) options_.afterCommit();
        return;
    }
    const std::string where = " to " + file_.string() + " (" + lastError_ + ")";
    const std::string retry = "; keeping them in memory and retrying with the next change";
    switch (batch.kind) {
        case BatchKind::Closing:
            report("could not save " + std::to_string(unsaved_.size()) + " changed preference(s)" + " to " +
                   file_.string() + " before closing (" + lastError_ + ")");
            return;
        case BatchKind::One:
            if (firstFailure)
                report("could not save preference \"" + batch.writes.front().key + "\"" + where +
                       "; keeping it in memory and retrying with the next change");
            return;
        case BatchKind::Together:
            if (firstFailure)
                report("could not save preferences \"" + batch.writes.front().key + "\" and " +
                       std::to_string(batch.writes.size() - 1) + " more" + where + retry);
            return;
        case BatchKind::Frame:
            if (firstFailure)
                report("could not save " + std::to_string(unsaved_.size()) + " changed preference(s)" + where + retry);
            return;
    }
}

bool PrefsStore::writeKey(const KeyWrite& write) {
    const PrefValue* value = write.value ? &*write.value : nullptr;
    sqlite3_stmt* stmt = value ? upsert_.get() : erase_.get();
    bindText(stmt, 1, write.key);
    if (const auto* i = value ? std::get_if<int32_t>(value) : nullptr) {
        sqlite3_bind_int(stmt, 2, kStoredInt);
        sqlite3_bind_int(stmt, 3, *i);
    } else if (const auto* f = value ? std::get_if<float>(value) : nullptr) {
        sqlite3_bind_int(stmt, 2, kStoredFloat);
        sqlite3_bind_double(stmt, 3, *f);
    } else if (const auto* s = value ? std::get_if<std::string>(value) : nullptr) {
        sqlite3_bind_int(stmt, 2, kStoredString);
        bindText(stmt, 3, *s);
    }
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) lastError_ = errorText(db_.get(), rc);
    sqlite3_reset(stmt);
    if (rc == SQLITE_DONE && value) lastWritten_.assign(write.key);
    return rc == SQLITE_DONE;
}

bool PrefsStore::writeAll(const std::vector<KeyWrite>& writes) {
    // One statement is a transaction of its own: the frame that changed a
    // single key (most of them) runs one statement instead of three.
    if (writes.size() == 1) return writeKey(writes.front());
    if (int rc = run(begin_.get()); rc != SQLITE_OK) {
        lastError_ = errorText(db_.get(), rc);
        return false;
    }
    bool ok = std::all_of(writes.begin(), writes.end(), [&](const KeyWrite& w) { return writeKey(w); });
    if (ok) {
        if (int rc = run(commit_.get()); rc != SQLITE_OK) {
            lastError_ = errorText(db_.get(), rc);
            ok = false;
        }
    }
    if (!ok) run(rollback_.get());
    return ok;
}

int PrefsStore::noteWalFrames(void* self, sqlite3*, const char*, int walFrames) {
    static_cast<PrefsStore*>(self)->walFrames_ = walFrames;
    return SQLITE_OK;
}

void PrefsStore::checkpointIfDue() {
    if (walFrames_ >= checkpointAt_) checkpoint();
}

// Copies the WAL back into the file, on the store's one connection, right
// after the commit that filled it to the mark. No other connection reads the
// file, so the checkpoint always copies every frame and the WAL then starts
// over from its beginning: it stays within about the mark for good.
void PrefsStore::checkpoint() {
    const int every = std::max(1, options_.checkpointEvery);
    int walFrames = 0, copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &walFrames, &copied);
    if (rc == SQLITE_OK) {
        walFrames_ = 0;
        checkpointAt_ = every;
        checkpointError_ = SQLITE_OK;
        checkpointErrorTold_ = false;
        // The commit that starts the WAL over syncs its new header. Writing a
        // row back as the file has it starts it over here instead, so that
        // sync is not left to the next frame's commit.
        if (!lastWritten_.empty()) {
            bindText(rewrite_.get(), 1, lastWritten_);
            run(rewrite_.get());
        }
        return;
    }
    // Nothing committed is lost: the WAL keeps it. Trying again at once would
    // add a failing checkpoint to every commit. Told once until one succeeds.
    checkpointAt_ = walFrames_ + every;
    checkpointError_ = rc;
    if (!checkpointErrorTold_) {
        checkpointErrorTold_ = true;
        report("cannot copy the write-ahead log of " + file_.string() + " back into the file (" +
               sqlite3_errstr(checkpointError_) + "); trying again later");
    }
}

}  // namespace wobble
