#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "engine/core/cost_recorder.h"
#include "engine/core/string_hash.h"

struct sqlite3;
struct sqlite3_stmt;

namespace wobble {

// Typed values under string keys, durable on every write. The interface the
// game sees; PrefsStore (SQLite) and MemoryPrefs (tests) implement it.
using PrefValue = std::variant<int32_t, float, std::string>;

class Prefs {
public:
    Prefs() : serial_(nextSerial()) {}
    // A copy is a store of its own, with counts of its own.
    Prefs(const Prefs&) : serial_(nextSerial()) {}
    Prefs& operator=(const Prefs&) { return *this; }
    virtual ~Prefs() = default;

    virtual int32_t getInt(std::string_view key, int32_t absent = 0) const = 0;
    virtual float getFloat(std::string_view key, float absent = 0.0f) const = 0;
    virtual std::string getString(std::string_view key, std::string_view absent = {}) const = 0;
    virtual void setInt(std::string_view key, int32_t value) = 0;
    virtual void setFloat(std::string_view key, float value) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual void deleteKey(std::string_view key) = 0;
    virtual bool hasKey(std::string_view key) const = 0;

    // Every key with its value, sorted by key (for --dump-prefs).
    virtual std::map<std::string, PrefValue, std::less<>> all() const = 0;

    // Between these two calls a durable store may keep changes in memory
    // (reads still see them) and commit them all at once in
    // commitHeldWrites(). The engine brackets each frame with them, so what
    // a frame changed is in the file before that frame is shown.
    virtual void holdWrites() {}
    virtual void commitHeldWrites() {}
    // A durable store may write its commits on a thread of its own: a held
    // frame's commit is then only handed over when commitHeldWrites()
    // returns. Commits are counted as they are handed over, and
    // awaitCommitted(n) returns once the first n of them are in the file (or
    // failed and were reported), so whoever shows a frame can wait for that
    // frame's writes first. Writes outside a held frame are in the file when
    // they return, as before.
    virtual uint64_t commitsHandedOver() const { return 0; }
    virtual void awaitCommitted(uint64_t /*commits*/) {}
    void awaitAllCommits() { awaitCommitted(commitsHandedOver()); }
    // Runs writes (sets and deletes on this store) as one commit, so a
    // process killed at any moment keeps all of them or none. An action that
    // changes several keys goes through here: a purchase's upgrade must not
    // land without its payment, nor a claimed reward without its reset.
    // Reads inside see the new values at once. Nested calls join the outer one.
    virtual void writeTogether(const std::function<void()>& writes) { writes(); }

    // For a reader that keeps what it read of a key between frames: a count
    // that moves with every change of that key (a set or a delete) at the
    // moment it happens, so while it holds still so does the value. It lives
    // as long as the store. A store that keeps no counts gives null, and its
    // keys must be read every time.
    virtual const uint64_t* changeCounter(std::string_view /*key*/) const { return nullptr; }
    // Told apart from every other store made in this process, even one made
    // later at the same address, so a kept counter is never read from a
    // store that is gone.
    uint64_t serial() const { return serial_; }

private:
    static uint64_t nextSerial() {
        static std::atomic<uint64_t> made{0};
        return ++made;
    }
    uint64_t serial_;
};

// Keys live in memory only. A key holds one type at a time: setting it with
// another type replaces it, and reading it as another type gives the absent
// value, exactly as PrefsStore does.
class MemoryPrefs : public Prefs {
public:
    MemoryPrefs() = default;
    // The values are copied; the counts handed out stay with their store
    // (an assignment moves them all, as any value may have changed).
    MemoryPrefs(const MemoryPrefs& other);
    MemoryPrefs& operator=(const MemoryPrefs& other);
    ~MemoryPrefs() override = default;

    int32_t getInt(std::string_view key, int32_t absent = 0) const override;
    float getFloat(std::string_view key, float absent = 0.0f) const override;
    std::string getString(std::string_view key, std::string_view absent = {}) const override;
    void setInt(std::string_view key, int32_t value) override;
    void setFloat(std::string_view key, float value) override;
    void setString(std::string_view key, std::string_view value) override;
    void deleteKey(std::string_view key) override;
    bool hasKey(std::string_view key) const override;
    std::map<std::string, PrefValue, std::less<>> all() const override;
    const uint64_t* changeCounter(std::string_view key) const override;

    // The value under key, or null; valid until the key is next changed.
    const PrefValue* find(std::string_view key) const;
    void set(std::string_view key, PrefValue value);

private:
    struct Entry {
        PrefValue value;
        // The key's count while someone asked for it: a set finds it with
        // the value, so counting costs a write no second look-up.
        mutable uint64_t* counter = nullptr;
    };
    void relinkCounters();

    // Hashed: the game reads dozens of keys every frame.
    StringMap<Entry> values_;
    // Every count handed out, never erased (a deleted key keeps its count),
    // and stable in place as the map grows.
    mutable StringMap<uint64_t> counters_;
};

// How commits reach the file. Wal appends each commit to a write-ahead log
// that is copied back into the file every so many pages. Rollback writes
// each commit into the file itself (keeping a journal only while it
// commits), so no checkpoint is ever owed: the mode for a browser, where the
// file alone is the whole state to copy to persistent storage.
enum class PrefsJournal { Wal, Rollback };

struct PrefsStoreOptions {
#ifdef __EMSCRIPTEN__
    PrefsJournal journal = PrefsJournal::Rollback;
#else
    PrefsJournal journal = PrefsJournal::Wal;
#endif
    // With a writer thread, the store's connection belongs to a thread of
    // its own once the file is open: commits and checkpoints run there, and
    // a frame's commit costs the frame thread only the hand-over. Without
    // one (a browser page has a single thread) every commit runs on the
    // caller's thread inside the call.
#ifdef __EMSCRIPTEN__
    bool writerThread = false;
#else
    bool writerThread = true;
#endif
    // Called after every change that was committed to the file, once per
    // commit (a failed write that is retried later calls it when it lands),
    // on the thread that wrote it; the commit counts as landed only once it
    // returns. The browser build copies the file to IndexedDB from here.
    std::function<void()> afterCommit{};
    // Called on the thread that writes, just before each commit (tests make
    // a slow disk of it).
    std::function<void()> beforeCommit{};
    // Asked on the frame thread as each held frame's commit is handed over:
    // whether that frame will be shown, so that someone is about to wait for
    // its commit. A shown frame's commit starts at once, as early as it can;
    // the commits of frames nobody is shown wait in a queue until
    // `wakeWriterAt` of them are there, so the writer is woken once for that
    // many frames instead of once a frame. Unset: no frame is shown unless
    // someone asks for its commit (awaitCommitted, readBack, closing).
    std::function<bool()> frameShown{};
    // How many queued commits wake the writer. The queue holds twice as many,
    // so the frame thread waits for the writer only when it falls that far
    // behind. Each wake-up costs the frame thread a system call and the
    // writer a context switch.
    int wakeWriterAt = 8;
    // WAL pages at which the writer copies the WAL back into the file, right
    // after the commit that reached the mark. A commit adds about one page. A
    // checkpoint syncs three times, and a commit handed over while it runs
    // waits for it, so a longer cycle makes those waits rarer; but SQLite's
    // index of the WAL chains every copy of a page, and each commit walks its
    // page's chain, so a longer cycle also makes every commit dearer.
    // Measured on a whole run, 1024 costs fewer instructions than 2048 or
    // 4096 and keeps the slow commits under one in a thousand.
    int checkpointEvery = 1024;
    // How long opening waits for another connection's lock (another process
    // with the file open) before the store gives up on the file for this
    // run, and how long a rollback-journal write waits before it is reported
    // as failed (and kept for a retry on the next write).
    std::chrono::milliseconds busyTimeout{5000};
    // When set, the wall-clock cost of every call that changes the store (a
    // set, a delete, a commit of held writes) is added here; a commit's cost
    // is its hand-over, including any wait for the writer.
    CostRecorder* callCosts = nullptr;
};

// A store file that could not be used and was moved aside when the store
// opened: what was wrong with it and where it was kept. The program offers
// it as a service, so the menu can tell the player why the game started
// fresh, once per launch.
struct PrefsRecovery {
    std::filesystem::path file;
    std::filesystem::path keptAs;
    std::string reason;
    // Set once the player has seen the notice and closed it.
    bool told = false;
};

// Preferences in one SQLite file. Reads are served from memory; every set or
// delete is committed to the file before it returns, or, while writes are
// held, with all the others of the frame in one transaction, which the
// writer thread runs while the next frames are computed. Frame commits wait
// in a bounded queue, in order and each its own transaction, until a shown
// frame, a waiter or a full enough queue wakes the writer (handing over to a
// full queue waits). A set that leaves the value as it was writes nothing. In WAL mode the store keeps the
// file locked while it is open: another store opened on the same file, in
// this process or another, finds it busy and keeps its values for its run
// only, leaving the file untouched.
class PrefsStore final : public Prefs {
public:
    static constexpr std::string_view kFileName = "prefs.sqlite3";

    // $XDG_DATA_HOME/wobble-lanes, or ~/.local/share/wobble-lanes when
    // XDG_DATA_HOME is unset, empty or relative.
    static std::filesystem::path defaultDirectory();

    // Never fails: an unusable file (damaged, or a schema other than exactly
    // the one this store creates) is moved aside and a fresh one started;
    // if no file can be used at all, the store keeps values for this run only.
    static std::unique_ptr<PrefsStore> open(const std::filesystem::path& file,
                                            const PrefsStoreOptions& options = {});

    ~PrefsStore() override;
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    int32_t getInt(std::string_view key, int32_t absent = 0) const override;
    float getFloat(std::string_view key, float absent = 0.0f) const override;
    std::string getString(std::string_view key, std::string_view absent = {}) const override;
    void setInt(std::string_view key, int32_t value) override;
    void setFloat(std::string_view key, float value) override;
    void setString(std::string_view key, std::string_view value) override;
    void deleteKey(std::string_view key) override;
    bool hasKey(std::string_view key) const override;
    std::map<std::string, PrefValue, std::less<>> all() const override;
    const uint64_t* changeCounter(std::string_view key) const override { return values_.changeCounter(key); }
    void holdWrites() override { holding_ = true; }
    void commitHeldWrites() override;
    void writeTogether(const std::function<void()>& writes) override;
    uint64_t commitsHandedOver() const override { return handedOver_; }
    void awaitCommitted(uint64_t commits) override;

    const std::filesystem::path& file() const { return file_; }
    // Set when opening moved an unusable file aside.
    const std::optional<PrefsRecovery>& recovery() const { return recovery_; }
    // False when no file could be used; writes then last for this run only.
    bool persistent() const { return db_ != nullptr; }
    // What the file holds now, read from the file rather than from memory
    // (for a run's summary), once every commit handed over has landed;
    // nothing when no file is in use or it cannot be read. Keys still
    // waiting for a retry (unsaved) show as the file has them.
    std::optional<MemoryPrefs> readBack() const;
    // How many times the frame thread woke the writer (closing aside): what
    // the queue saves shows here.
    uint64_t writerWakeUps() const { return writerWakeUps_; }

    struct CloseDb {
        void operator()(sqlite3* db) const;
    };
    struct FinalizeStatement {
        void operator()(sqlite3_stmt* stmt) const;
    };
    struct BusyWait {
        std::chrono::nanoseconds timeout{};
        std::chrono::steady_clock::time_point since{};
    };

private:
    enum class OpenResult { Ok, Unusable, Busy };

    // One key's state to write: its value, or its absence.
    struct KeyWrite {
        std::string key;
        std::optional<PrefValue> value;
    };
    // What a failure report names: the call that handed the writes over.
    enum class BatchKind { One, Together, Frame, Closing };
    struct Batch {
        BatchKind kind = BatchKind::One;
        std::vector<KeyWrite> writes;
    };

    PrefsStore(std::filesystem::path file, const PrefsStoreOptions& options);
    void start();
    OpenResult tryOpen(std::string& reason);
    bool moveAside(const std::string& reason);
    void commit(std::string_view key);
    bool holds(std::string_view key, int32_t value) const;
    bool holds(std::string_view key, float value) const;
    bool holds(std::string_view key, std::string_view value) const;

    // Frame thread: builds a batch of the keys' values as memory has them
    // now and queues it for the writer, waking the writer at once when
    // `urgent`; waits for it to land when asked to.
    template <class Keys>
    void handOver(const Keys& keys, BatchKind kind, bool urgent, bool wait);
    // Frame thread, with the hand-over locked: waits until done(), first
    // waking the writer if it sleeps, since nothing else may wake it.
    template <class Done>
    void waitForWriter(std::unique_lock<std::mutex>& lock, Done done) const;
    void logReports();
    void stopWriter();

    // Writer (the writer thread, or the caller's when there is none): owns
    // the connection and everything below the hand-over state.
    void runWriter();
    void write(Batch& batch);
    bool writeKey(const KeyWrite& write);
    bool writeAll(const std::vector<KeyWrite>& writes);
    void checkpointIfDue();
    void checkpoint();
    void report(std::string text);
    static int noteWalFrames(void* self, sqlite3* db, const char* name, int walFrames);

    std::filesystem::path file_;
    PrefsStoreOptions options_;
    MemoryPrefs values_;
    // Keys changed since holdWrites(), not yet handed over.
    std::set<std::string, std::less<>> held_;
    bool holding_ = false;
    // Keys changed inside writeTogether, handed over together when it ends.
    std::set<std::string, std::less<>> together_;
    int32_t togetherDepth_ = 0;
    std::optional<PrefsRecovery> recovery_;
    BusyWait busy_;
    std::unique_ptr<sqlite3, CloseDb> db_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> upsert_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> erase_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> begin_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> commit_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> rollback_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> rewrite_;

    // The hand-over, guarded by handOver_. Batches handed over and not yet
    // taken by the writer wait in a ring of slots (2 x wakeWriterAt, so
    // memory stays bounded) whose storage is reused, oldest at queueHead_.
    // Each side signals the other only when it is known to wait: the writer
    // is woken only while it sleeps, and told of progress only while the
    // frame thread waits for it.
    mutable std::mutex handOver_;
    mutable std::condition_variable workToDo_;
    mutable std::condition_variable landed_;
    std::vector<Batch> queue_;
    size_t queueHead_ = 0;
    size_t queued_ = 0;
    // Set when the writer is woken; the writer clears it only when it finds
    // the queue empty and goes to sleep.
    mutable bool writerAwake_ = false;
    mutable bool frameThreadWaits_ = false;
    mutable uint64_t writerWakeUps_ = 0;  // the frame thread's own
    bool writing_ = false;  // a batch (and any checkpoint after it) is under way
    bool stopping_ = false;
    uint64_t handedOver_ = 0;  // written by the frame thread only
    uint64_t landedCount_ = 0;
    // Warnings for the log, which is the frame thread's: the writer leaves
    // them here and the frame thread logs them at its next store call.
    std::vector<std::string> reports_;
    // The frame thread's next batch, kept to reuse its storage.
    Batch building_;
    std::thread writer_;

    // The writer's own.
    Batch current_;
    // Writes that could not be committed; they go again, newest value per
    // key, with the next batch, so a passing lock or full disk loses nothing.
    std::map<std::string, std::optional<PrefValue>, std::less<>> unsaved_;
    std::string lastError_;
    // Pages in the WAL after the last commit, and the count that makes a
    // checkpoint due.
    int walFrames_ = 0;
    int checkpointAt_ = 0;
    int checkpointError_ = 0;
    bool checkpointErrorTold_ = false;
    // The last key written with a value.
    std::string lastWritten_;
};

}  // namespace wobble
