// The SQLite back end: the embedded database file.
// Takes SQLite text from the translator's SQLite printer and the values of its numbered parameters; gives rows
// through prepared statements stepped one row at a time. A connection keeps its idle prepared statements by
// text, runs in WAL mode with a busy timeout, carries the dialect's functions (SqliteFunctions.cpp) and the host
// database's initializer, and is held to the translator's limits.
#pragma once

#include "platform/db/engine/Backend.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace db::sqlite {

class Connection final : public backend::Connection {
public:
    ~Connection() override;

    SqlTarget Target() const override { return SqlTarget::Sqlite; }
    bool SortsBeforeFirstRow() const override { return true; }
    std::unique_ptr<backend::Cursor> Query(const std::string& sql, const std::vector<rtl::Variant>& values) override;
    long long Execute(const std::string& sql, const std::vector<rtl::Variant>& values) override;
    void Savepoint(const std::string& name) override;
    void RollbackTo(const std::string& name) override;
    void Release(const std::string& name) override;
    void Cancel() override;
    std::shared_ptr<backend::Connection> OpenAside() override;
    // A wait handler is run from SQLite's progress handler, so a statement that works long before its first row
    // (a sort, a grouping) still lets its window paint and take the key that stops it.
    void SetWaitHandler(std::function<void()> handler) override;
    TFieldType TableColumnType(const std::string& table, const std::string& column) override;
    bool HasRoutine(const std::string& name) override;

    sqlite3_stmt* Acquire(const std::string& sql);
    void Release(const std::string& sql, sqlite3_stmt* s);

    sqlite3* db = nullptr;

private:
    static int Progress(void* self);
    std::chrono::steady_clock::time_point lastWait_{};
    void Exec(const std::string& sql);
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> idle;
    std::unordered_map<std::string, bool> routines_; // names looked up, and whether the connection has them
    std::mutex asideLock_; // Cancel comes from any thread
    std::vector<std::weak_ptr<Connection>> aside_;
    // A connection opened aside runs one read: a cancel asked before a statement of it starts, or between two,
    // stops it too.
    static int Cancelled(void* self);
    std::atomic<bool> cancelled_{false};
    bool isAside_ = false;

public:
    bool CancelledAside() const { return isAside_ && cancelled_; }
    static constexpr std::size_t kMaxIdleTexts = 256;
};

void Bind(sqlite3_stmt* s, int idx, const rtl::Variant& v);
// What every connection to the file carries: the dialect's settings and functions, the user, the host's routines.
void Setup(Connection& c, const rtl::TStringList& params);
TFieldType TypeFromDecl(const char* decl);

} // namespace db::sqlite
