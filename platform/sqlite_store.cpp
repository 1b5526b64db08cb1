#include "platform/sqlite_store.h"

#include "platform/store_problems.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::registry {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL COLLATE NOCASE,
    UNIQUE(parent, name));
CREATE TABLE IF NOT EXISTS reg_values(
    key INTEGER NOT NULL,
    name TEXT NOT NULL COLLATE NOCASE,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY(key, name));
INSERT OR IGNORE INTO keys(id, parent, name) VALUES
    (1, 0, 'HKEY_LOCAL_MACHINE'), (2, 0, 'HKEY_CLASSES_ROOT');
)sql";

constexpr int kBusyTimeoutMs = 15000;
constexpr int kBusyStepMs = 5;

// A prepared statement: its own, finalised at the end, or one use of a statement the store
// keeps prepared (the engines read a value for every entry they extract, and preparing costs
// more than the lookup), reset at the end so that no use holds a read open for the next.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : owned_(true) {
        sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    Statement(SqliteStore& store, const std::string& sql) : stmt_(store.Prepared(sql)) {}
    ~Statement() {
        if (owned_) {
            sqlite3_finalize(stmt_);
            return;
        }
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return stmt_ != nullptr; }
    Statement& Bind(int index, std::int64_t value) {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    Statement& Bind(int index, std::string_view text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int index, const std::vector<std::uint8_t>& blob) {
        // A zero-length blob must stay a blob, not NULL.
        static const std::uint8_t empty = 0;
        sqlite3_bind_blob(stmt_, index, blob.empty() ? &empty : blob.data(),
                          static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(stmt_, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                    : std::string();
    }
    std::vector<std::uint8_t> Blob(int column) const {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
        return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>{};
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool owned_ = false;
};

// POSIX locks belong to the process and go with the close of any descriptor of the file, so
// nothing but SQLite may open the store while a connection of this process could hold a lock on
// it. The one exception, creating the file, happens under this lock, which SQLite's own opening
// also takes: a file this process has just created has no connection yet.
std::mutex& OpeningMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

// Empty when the folder is there (made the user's alone when it is created); else the cause.
std::string PrepareFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder.parent_path(), ec);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return "its folder cannot be created (" + ErrorText(errno) + ")";
    }
    if (!std::filesystem::is_directory(folder, ec))
        return "its folder " + folder.string() + " is not a folder";
    return {};
}

// Empty when the store may be opened; else why not. Looks at the file without opening it.
std::string RefusalOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? std::string() : ErrorText(errno);
    if (S_ISDIR(info.st_mode))
        return "it is a folder, not a file";
    // Not even for root: -wal and -shm files of another owner would lock that user out.
    if (info.st_uid != geteuid())
        return "it belongs to another user";
    return {};
}

// Created before SQLite sees it, so that it is the user's alone from the first byte; an
// existing file is not opened at all. Empty when the file is there now; else the cause.
std::string CreateIfMissing(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? std::string() : "it cannot be created (" + ErrorText(errno) + ")";
    close(fd);
    return {};
}

bool IsBusyCode(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool IsDamageCode(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// The busy handler while a connection is set up: waits like the busy timeout, and notes that
// another connection held a lock, after which no answer of this connection proves damage.
int WaitNotingBusy(void* sawBusy, int attempt) {
    *static_cast<bool*>(sawBusy) = true;
    if (attempt * kBusyStepMs >= kBusyTimeoutMs)
        return 0;
    usleep(kBusyStepMs * 1000);
    return 1;
}

// SQLITE_OK, or the code that made the connection unusable; a failed check counts as
// SQLITE_CORRUPT.
std::string JournalMode(sqlite3* db, int& code) {
    Statement mode(db, "PRAGMA journal_mode");
    code = mode.Ok() ? mode.Step() : sqlite3_errcode(db);
    if (code != SQLITE_ROW)
        return {};
    code = SQLITE_OK;
    return mode.Text(0);
}

int QuickCheck(sqlite3* db) {
    Statement check(db, "PRAGMA quick_check");
    const int step = check.Ok() ? check.Step() : sqlite3_errcode(db);
    if (step != SQLITE_ROW)
        return step;
    return check.Text(0) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
}

int InitialiseOnce(sqlite3* db) {
    int code = SQLITE_OK;
    // The mode is kept in the file: only the copy that creates the store has to set it.
    const std::string mode = JournalMode(db, code);
    if (code == SQLITE_OK && mode != "wal")
        code = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = QuickCheck(db);
    if (code == SQLITE_OK)
        code = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return code;
}

// Some of these steps answer "busy" at once instead of waiting for the busy handler, for
// instance while another copy is creating the store; they are tried again for a while.
int Initialise(sqlite3* db, bool& sawBusy) {
    int code = SQLITE_BUSY;
    for (int waitedMs = 0; waitedMs < kBusyTimeoutMs; waitedMs += kBusyStepMs) {
        code = InitialiseOnce(db);
        if (!IsBusyCode(code))
            break;
        sawBusy = true;
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        usleep(kBusyStepMs * 1000);
    }
    return code;
}

// A free name beside the store; a second damage in the same second must not replace the first.
std::string AsideName(const std::string& path) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".damaged-" + stamp;
    std::string aside = base;
    struct stat info {};
    for (int n = 1; lstat(aside.c_str(), &info) == 0; ++n)
        aside = base + "-" + std::to_string(n);
    return aside;
}

// The damaged store keeps its journal beside it, so that what it still holds can be recovered.
std::string MoveAside(const std::string& path) {
    const std::string aside = AsideName(path);
    std::rename(path.c_str(), aside.c_str());
    for (const char* suffix : {"-wal", "-shm"})
        std::rename((path + suffix).c_str(), (aside + suffix).c_str());
    return aside;
}

struct Opened {
    sqlite3* db = nullptr;
    int code = SQLITE_OK;
    bool sawBusy = false;
    std::string cause;
};

Opened OpenOnce(const std::string& path) {
    Opened opened;
    {
        const std::lock_guard lock(OpeningMutex());
        opened.cause = PrepareFolder(std::filesystem::path(path).parent_path());
        if (opened.cause.empty())
            opened.cause = RefusalOf(path);
        if (opened.cause.empty())
            opened.cause = CreateIfMissing(path);
        if (!opened.cause.empty()) {
            opened.code = SQLITE_CANTOPEN;
            return opened;
        }
        opened.code = sqlite3_open_v2(path.c_str(), &opened.db,
                                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    if (opened.code == SQLITE_OK) {
        sqlite3_extended_result_codes(opened.db, 1);
        sqlite3_busy_handler(opened.db, WaitNotingBusy, &opened.sawBusy);
        opened.code = Initialise(opened.db, opened.sawBusy);
        sqlite3_busy_timeout(opened.db, kBusyTimeoutMs);
    }
    if (opened.code != SQLITE_OK) {
        const int error = opened.db ? sqlite3_system_errno(opened.db) : 0;
        opened.cause = error ? ErrorText(error) : sqlite3_errstr(opened.code);
        sqlite3_close(opened.db);
        opened.db = nullptr;
    }
    return opened;
}

sqlite3* OpenDatabase(const std::string& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        Opened opened = OpenOnce(path);
        if (opened.db)
            return opened.db;
        // Busy is passing, and is not told. A store may also look damaged while another
        // connection changes it under ours: that is no proof either.
        if (IsBusyCode(opened.code))
            return nullptr;
        if (!IsDamageCode(opened.code) || opened.sawBusy) {
            if (!opened.sawBusy)
                RecordStoreProblem({path, opened.cause, {}});
            return nullptr;
        }
        RecordStoreProblem({path, sqlite3_errstr(opened.code), MoveAside(path)});
    }
    return nullptr;
}

struct ThreadConnection {
    std::string path;
    std::unique_ptr<SqliteStore> store;
};

} // namespace

SqliteStore::~SqliteStore() {
    for (const auto& [sql, statement] : statements_)
        sqlite3_finalize(statement);
    sqlite3_close(db_);
}

sqlite3_stmt* SqliteStore::Prepared(const std::string& sql) {
    auto& statement = statements_[sql];
    if (statement == nullptr)
        sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    return statement;
}

std::string SqliteStore::DefaultPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && *config) {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home ? home : ".") / ".config";
    }
    return (base / "tamblewick" / "registry.sqlite3").string();
}

SqliteStore* SqliteStore::ForThisThread() {
    thread_local ThreadConnection connection;
    const std::string path = DefaultPath();
    if (!connection.store || connection.path != path) {
        connection.store.reset();
        if (sqlite3* db = OpenDatabase(path))
            connection.store = std::make_unique<SqliteStore>(db);
        connection.path = path;
    }
    return connection.store.get();
}

bool SqliteStore::Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SqliteStore::InReadTransaction(const std::function<void()>& work) {
    // Inside another transaction, or where one cannot begin, each statement reads on its own.
    const bool began = sqlite3_get_autocommit(db_) != 0 &&
                       Statement(*this, "BEGIN DEFERRED").Step() == SQLITE_DONE;
    work();
    // A read left open would hold every later write of this connection off.
    if (began && Statement(*this, "COMMIT").Step() != SQLITE_DONE)
        Exec("ROLLBACK");
}

bool SqliteStore::InWriteTransaction(const std::function<bool()>& work) {
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    if (work() && Exec("COMMIT"))
        return true;
    Exec("ROLLBACK");
    return false;
}

std::optional<std::int64_t> SqliteStore::ChildKey(std::int64_t parent, std::string_view name) {
    Statement find(*this, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
    if (find.Bind(1, parent).Bind(2, name).Step() != SQLITE_ROW)
        return std::nullopt;
    return find.Int(0);
}

std::optional<std::int64_t> SqliteStore::InsertKey(std::int64_t parent, std::string_view name) {
    Statement insert(*this, "INSERT INTO keys(parent, name) VALUES(?1, ?2)");
    if (insert.Bind(1, parent).Bind(2, name).Step() != SQLITE_DONE)
        return std::nullopt;
    return sqlite3_last_insert_rowid(db_);
}

std::vector<std::string> SqliteStore::ChildNames(std::int64_t key) {
    Statement list(*this, "SELECT name FROM keys WHERE parent = ?1");
    list.Bind(1, key);
    std::vector<std::string> names;
    while (list.Step() == SQLITE_ROW)
        names.push_back(list.Text(0));
    return names;
}

bool SqliteStore::RemoveKeyTree(std::int64_t key) {
    constexpr const char* kTree = "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
                                  "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) ";
    Statement values(*this, std::string(kTree) +
                                "DELETE FROM reg_values WHERE key IN (SELECT id FROM tree)");
    Statement keys(*this,
                   std::string(kTree) + "DELETE FROM keys WHERE id IN (SELECT id FROM tree)");
    return values.Bind(1, key).Step() == SQLITE_DONE && keys.Bind(1, key).Step() == SQLITE_DONE;
}

std::optional<Value> SqliteStore::GetValue(std::int64_t key, std::string_view name) {
    Statement get(*this, "SELECT name, type, data FROM reg_values WHERE key = ?1 AND name = ?2");
    if (get.Bind(1, key).Bind(2, name).Step() != SQLITE_ROW)
        return std::nullopt;
    return Value{get.Text(0), static_cast<std::uint32_t>(get.Int(1)), get.Blob(2)};
}

std::vector<Value> SqliteStore::AllValues(std::int64_t key) {
    Statement list(*this, "SELECT name, type, data FROM reg_values WHERE key = ?1");
    list.Bind(1, key);
    std::vector<Value> values;
    while (list.Step() == SQLITE_ROW)
        values.push_back({list.Text(0), static_cast<std::uint32_t>(list.Int(1)), list.Blob(2)});
    return values;
}

bool SqliteStore::PutValue(std::int64_t key, std::string_view name, std::uint32_t type,
                           const std::vector<std::uint8_t>& data) {
    // An existing value keeps the spelling of its name, as in the registry.
    Statement put(*this, "INSERT INTO reg_values(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                         "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, "
                         "data = excluded.data");
    return put.Bind(1, key)
               .Bind(2, name)
               .Bind(3, static_cast<std::int64_t>(type))
               .Bind(4, data)
               .Step() == SQLITE_DONE;
}

bool SqliteStore::RemoveValue(std::int64_t key, std::string_view name) {
    Statement remove(*this, "DELETE FROM reg_values WHERE key = ?1 AND name = ?2");
    return remove.Bind(1, key).Bind(2, name).Step() == SQLITE_DONE && sqlite3_changes(db_) > 0;
}

} // namespace platform::registry
