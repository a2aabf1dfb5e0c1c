#include "glimremarks.h"
#include "platform/core/utf8.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace {

constexpr std::size_t kMaxRemarkBytes = 8192;
constexpr int kMaxEntries = 2000;
constexpr int kBusyTimeoutMs = 5000;

std::mutex g_mutex;
sqlite3* g_db = nullptr;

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

int Glim_RemarksInit(const char16_t* dataDir)
{
    if (!dataDir || !dataDir[0])
        return -2;
    std::string dir = toUtf8(dataDir);
    if (dir.back() != '/')
        dir += '/';
    ::mkdir(dir.c_str(), 0700);
    const std::string file = dir + "remarks.db";

    std::lock_guard lock(g_mutex);
    if (g_db) {
        sqlite3_close_v2(g_db);
        g_db = nullptr;
    }
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return -1;
    }
    // WAL lets a reader in one process go on while the other writes; the timeout waits out short write locks.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=NORMAL");
    if (!exec(db, "CREATE TABLE IF NOT EXISTS remarks(path TEXT PRIMARY KEY NOT NULL, text TEXT NOT NULL, "
                  "stamp INTEGER NOT NULL)")) {
        // A read-only store still serves reads when the table is there.
        Statement probe(db, "SELECT 1 FROM remarks LIMIT 1");
        if (!probe) {
            sqlite3_close_v2(db);
            return -1;
        }
    }
    g_db = db;
    return 1;
}

int Glim_HasRemark(const char16_t* path)
{
    if (!path || !path[0])
        return -2;
    std::lock_guard lock(g_mutex);
    if (!g_db)
        return -2;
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
    std::lock_guard lock(g_mutex);
    if (!g_db)
        return -2;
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

    std::lock_guard lock(g_mutex);
    if (!g_db)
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
