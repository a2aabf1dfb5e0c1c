#include "glimremarks.h"
#include "platform/core/utf8.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxRemarkBytes = 8192;
constexpr int kMaxEntries = 2000;
constexpr int kBusyTimeoutMs = 5000;
// No call runs the database engine longer than this (a damaged or planted database cannot hold the lock for ever).
constexpr std::int64_t kCallTimeMs = 3000;
constexpr int kProgressSteps = 1000;

// The only objects a remarks store holds.
constexpr const char* kTableSql =
    "CREATE TABLE remarks(path TEXT PRIMARY KEY NOT NULL, text TEXT NOT NULL, stamp INTEGER NOT NULL)";

std::mutex g_mutex;
sqlite3* g_db = nullptr;
std::int64_t g_deadline = 0; // steady ms; guarded by g_mutex

std::int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int progress(void*)
{
    return steadyMs() > g_deadline ? 1 : 0; // non-zero interrupts the statement
}

// Starts the time of one call; the caller holds g_mutex.
void startCall()
{
    g_deadline = steadyMs() + kCallTimeMs;
}

// False for lone surrogates: such a string names no file exactly and would come back as another one.
bool wellFormed(const char16_t* s)
{
    for (std::size_t i = 0; s[i]; ++i) {
        const char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

std::size_t length16(const char16_t* s)
{
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

std::string toUtf8(const char16_t* s)
{
    return glim::platform::utf16ToUtf8(std::u16string_view(s));
}

bool exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A prepared statement that finalises itself.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    explicit operator bool() const { return stmt != nullptr; }
};

bool bindPath(Statement& st, int index, const char16_t* path)
{
    return sqlite3_bind_text16(st.stmt, index, path, int(length16(path) * sizeof(char16_t)), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

int storeError(int rc)
{
    rc &= 0xFF;
    return rc == SQLITE_READONLY ? -5 : -1;
}

} // namespace

namespace {

// True when the database holds exactly the remarks table and its key index: anything else (triggers, views, other
// tables, another layout) was not made by this library and could run code on every write.
bool isOurSchema(sqlite3* db)
{
    Statement st(db, "SELECT type, name, tbl_name, sql FROM sqlite_master");
    if (!st)
        return false;
    bool table = false;
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
        auto col = [&](int i) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, i));
            return std::string(t ? t : "");
        };
        const std::string type = col(0), name = col(1), owner = col(2);
        if (type == "table" && name == "remarks" && col(3) == kTableSql)
            table = true;
        else if (!(type == "index" && name == "sqlite_autoindex_remarks_1" && owner == "remarks" &&
                   sqlite3_column_type(st.stmt, 3) == SQLITE_NULL))
            return false;
    }
    return rc == SQLITE_DONE && table;
}

sqlite3* openStore(const std::string& uri, int flags)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(uri.c_str(), &db, flags | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_progress_handler(db, kProgressSteps, &progress, nullptr);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Nothing stored in the file may call functions or run from views and triggers with side effects.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    return db;
}

std::string uriPath(const std::string& path)
{
    std::string out = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

namespace {

// The data folder Init was given, ending in a slash; empty before Init. Guarded by g_mutex.
std::string g_dir;

bool storeExists()
{
    struct stat st {};
    return ::stat((g_dir + "remarks.db").c_str(), &st) == 0;
}

// Opens the store in g_dir into g_db, making it when `create` (a store is made by the first write, not at start:
// a user who never writes a remark has no database, and a preview never runs the engine). 1, or -1 when it can't be
// opened, -7 when it is not a remarks store. The caller holds g_mutex.
int openStoreLocked(bool create)
{
    if (create)
        ::mkdir(g_dir.c_str(), 0700);
    const std::string uri = uriPath(g_dir + "remarks.db");
    // A folder this user cannot write takes no journal: open the store read-only, and as a fixed file when even
    // that needs files beside it (a WAL store).
    const bool writableDir = ::access(g_dir.c_str(), W_OK) == 0;
    sqlite3* db = writableDir ? openStore(uri, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0)) : nullptr;
    if (db) {
        // WAL lets a reader in one process go on while the other writes; the timeout waits out short write locks.
        exec(db, "PRAGMA journal_mode=WAL");
        exec(db, "PRAGMA synchronous=NORMAL");
        exec(db, "CREATE TABLE IF NOT EXISTS remarks(path TEXT PRIMARY KEY NOT NULL, text TEXT NOT NULL, "
                 "stamp INTEGER NOT NULL)");
    }
    for (const char* suffix : {"", "?immutable=1"}) {
        if (db) {
            Statement probe(db, "SELECT 1 FROM remarks LIMIT 1");
            const int rc = probe ? sqlite3_step(probe.stmt) : SQLITE_ERROR;
            if (rc == SQLITE_ROW || rc == SQLITE_DONE)
                break;
        }
        sqlite3_close_v2(db);
        db = openStore(uri + suffix, SQLITE_OPEN_READONLY);
    }
    if (!db)
        return -1;
    if (!isOurSchema(db)) {
        sqlite3_close_v2(db);
        return -7;
    }
    g_db = db;
    return 1;
}

// For a read: 1 with g_db open, 0 when there is no store yet (so no remark), or the error of opening it.
int readableStoreLocked()
{
    if (g_db)
        return 1;
    if (!storeExists())
        return 0;
    return openStoreLocked(false);
}

} // namespace

int Glim_RemarksInit(const char16_t* dataDir)
{
    if (!dataDir || !dataDir[0])
        return -2;
    if (!wellFormed(dataDir))
        return -8;
    std::string dir = toUtf8(dataDir);
    if (dir.back() != '/')
        dir += '/';

    std::lock_guard lock(g_mutex);
    if (g_db) {
        sqlite3_close_v2(g_db);
        g_db = nullptr;
    }
    g_dir = dir;
    startCall();
    // A store that is there is checked now; a missing one is made by the first write.
    return storeExists() ? openStoreLocked(false) : 1;
}

int Glim_HasRemark(const char16_t* path)
{
    if (!path || !path[0])
        return -2;
    if (!wellFormed(path))
        return -8;
    std::lock_guard lock(g_mutex);
    if (g_dir.empty())
        return -2;
    startCall();
    if (const int store = readableStoreLocked(); store != 1)
        return store == 0 ? 0 : -7;
    Statement st(g_db, "SELECT 1 FROM remarks WHERE path = ?1");
    if (!st || !bindPath(st, 1, path))
        return -7;
    const int rc = sqlite3_step(st.stmt);
    if (rc == SQLITE_ROW)
        return 1;
    return rc == SQLITE_DONE ? 0 : -7;
}

int Glim_ReadRemark(const char16_t* path, char16_t* buffer, std::uint32_t capacity, std::uint32_t* needed,
                    std::uint64_t* stamp)
{
    if (!path || !path[0])
        return -2;
    if (!wellFormed(path))
        return -8;
    std::lock_guard lock(g_mutex);
    if (g_dir.empty())
        return -2;
    startCall();
    if (const int store = readableStoreLocked(); store != 1)
        return store == 0 ? 0 : -7;
    Statement st(g_db, "SELECT text, stamp FROM remarks WHERE path = ?1");
    if (!st || !bindPath(st, 1, path))
        return -7;
    const int rc = sqlite3_step(st.stmt);
    if (rc == SQLITE_DONE)
        return 0;
    if (rc != SQLITE_ROW)
        return -7;
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(st.stmt, 0));
    const std::uint32_t units = std::uint32_t(sqlite3_column_bytes16(st.stmt, 0) / 2);
    const std::uint32_t need = units + 1;
    if (!buffer || capacity < need) {
        if (needed)
            *needed = need;
        return -3;
    }
    if (units)
        std::memcpy(buffer, text, units * sizeof(char16_t));
    buffer[units] = 0;
    if (needed)
        *needed = need;
    if (stamp)
        *stamp = std::uint64_t(sqlite3_column_int64(st.stmt, 1));
    return 1;
}

int Glim_WriteRemark(const char16_t* path, const char16_t* text)
{
    if (!path || !path[0])
        return -2;
    const std::size_t units = text ? length16(text) : 0;
    if (units * sizeof(char16_t) > kMaxRemarkBytes)
        return -4;
    if (!wellFormed(path) || (text && !wellFormed(text)))
        return -8;

    std::lock_guard lock(g_mutex);
    if (g_dir.empty())
        return -1;
    startCall();
    if (!g_db && openStoreLocked(true) != 1)
        return -1;
    // IMMEDIATE takes the write lock up front, so the count and the insert see the same store.
    int rc = sqlite3_exec(g_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return storeError(rc);
    auto rollback = [](int result) {
        exec(g_db, "ROLLBACK");
        return result;
    };

    if (units == 0) {
        Statement del(g_db, "DELETE FROM remarks WHERE path = ?1");
        if (!del || !bindPath(del, 1, path))
            return rollback(-1);
        rc = sqlite3_step(del.stmt);
        if (rc != SQLITE_DONE)
            return rollback(storeError(rc));
    } else {
        Statement exists(g_db, "SELECT 1 FROM remarks WHERE path = ?1");
        if (!exists || !bindPath(exists, 1, path))
            return rollback(-1);
        const bool present = sqlite3_step(exists.stmt) == SQLITE_ROW;
        if (!present) {
            Statement count(g_db, "SELECT COUNT(*) FROM remarks");
            if (!count || sqlite3_step(count.stmt) != SQLITE_ROW)
                return rollback(-1);
            if (sqlite3_column_int(count.stmt, 0) >= kMaxEntries)
                return rollback(-6);
        }
        Statement put(g_db, "INSERT INTO remarks(path, text, stamp) VALUES(?1, ?2, ?3) "
                            "ON CONFLICT(path) DO UPDATE SET text = excluded.text, stamp = excluded.stamp");
        if (!put || !bindPath(put, 1, path) ||
            sqlite3_bind_text16(put.stmt, 2, text, int(units * sizeof(char16_t)), SQLITE_TRANSIENT) != SQLITE_OK)
            return rollback(-1);
        const auto now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        sqlite3_bind_int64(put.stmt, 3, sqlite3_int64(now));
        rc = sqlite3_step(put.stmt);
        if (rc != SQLITE_DONE)
            return rollback(storeError(rc));
    }
    rc = sqlite3_exec(g_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rollback(storeError(rc));
    return 1;
}
