// libpq, loaded when the first call into it is made. A process that works on the embedded file never maps it, nor
// the TLS, Kerberos and LDAP libraries it brings (a third of the libraries and relocations of a program start).
//
// Each function the server code calls is defined here, hidden, and forwards to libpq's own; the library is
// loaded once, with the process's first call, and stays loaded (the engine is never unloaded either).
#pragma GCC visibility push(hidden)
#include <libpq-fe.h>
#pragma GCC visibility pop

#include "platform/db/engine/pg/LibPq.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace {

#define TORVA_PQ_FUNCTIONS(X)                                                                                          \
    X(PQbackendPID)                                                                                                    \
    X(PQcancel) X(PQclear) X(PQcmdTuples) X(PQconnectdb) X(PQconnectdbParams) X(PQconninfoFree) X(PQconninfoParse)     \
        X(PQconsumeInput) X(PQdb) X(PQerrorMessage) X(PQescapeIdentifier) X(PQescapeLiteral) X(PQexec) X(PQexecParams) \
            X(PQfinish) X(PQflush) X(PQfname) X(PQfreeCancel) X(PQfreemem) X(PQftype) X(PQgetCancel) X(PQgetisnull)    \
                X(PQgetlength) X(PQgetResult) X(PQgetvalue) X(PQhost) X(PQisBusy) X(PQlibVersion) X(PQnfields)         \
                    X(PQntuples) X(PQputCopyData) X(PQputCopyEnd) X(PQresultErrorField) X(PQresultErrorMessage)        \
                        X(PQresultStatus) X(PQsendQueryParams) X(PQsetNoticeReceiver) X(PQsetSingleRowMode)            \
                            X(PQsetnonblocking) X(PQsocket) X(PQstatus) X(PQtransactionStatus) X(PQunescapeBytea)

struct Api {
#define TORVA_PQ_SLOT(name) decltype(&::name) name;
    TORVA_PQ_FUNCTIONS(TORVA_PQ_SLOT)
#undef TORVA_PQ_SLOT
};

Api Load() {
    void* lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        throw std::runtime_error(std::string("Unable to load the PostgreSQL client library libpq.so.5: ") +
                                 (why ? why : "not found"));
    }
    Api api{};
#define TORVA_PQ_BIND(name)                                                                                            \
    api.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                                                \
    if (!api.name) throw std::runtime_error("The PostgreSQL client library libpq.so.5 lacks " #name);
    TORVA_PQ_FUNCTIONS(TORVA_PQ_BIND)
#undef TORVA_PQ_BIND
    return api;
}

// Loaded by the first call from any thread; a failed load is tried again at the next call.
const Api& Pq() {
    static const Api api = Load();
    return api;
}

} // namespace

extern "C" {

int PQbackendPID(const PGconn* conn) {
    return Pq().PQbackendPID(conn);
}
int PQcancel(PGcancel* cancel, char* errbuf, int errbufsize) {
    return Pq().PQcancel(cancel, errbuf, errbufsize);
}
void PQclear(PGresult* res) {
    if (res) Pq().PQclear(res);
}
char* PQcmdTuples(PGresult* res) {
    return Pq().PQcmdTuples(res);
}
PGconn* PQconnectdb(const char* conninfo) {
    return Pq().PQconnectdb(conninfo);
}
PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname) {
    return Pq().PQconnectdbParams(keywords, values, expand_dbname);
}
void PQconninfoFree(PQconninfoOption* connOptions) {
    if (connOptions) Pq().PQconninfoFree(connOptions);
}
PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
    return Pq().PQconninfoParse(conninfo, errmsg);
}
int PQconsumeInput(PGconn* conn) {
    return Pq().PQconsumeInput(conn);
}
char* PQdb(const PGconn* conn) {
    return Pq().PQdb(conn);
}
char* PQerrorMessage(const PGconn* conn) {
    return Pq().PQerrorMessage(conn);
}
char* PQescapeIdentifier(PGconn* conn, const char* str, size_t len) {
    return Pq().PQescapeIdentifier(conn, str, len);
}
char* PQescapeLiteral(PGconn* conn, const char* str, size_t len) {
    return Pq().PQescapeLiteral(conn, str, len);
}
PGresult* PQexec(PGconn* conn, const char* query) {
    return Pq().PQexec(conn, query);
}
PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                       int resultFormat) {
    return Pq().PQexecParams(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
                             resultFormat);
}
void PQfinish(PGconn* conn) {
    if (conn) Pq().PQfinish(conn);
}
int PQflush(PGconn* conn) {
    return Pq().PQflush(conn);
}
char* PQfname(const PGresult* res, int field_num) {
    return Pq().PQfname(res, field_num);
}
void PQfreeCancel(PGcancel* cancel) {
    if (cancel) Pq().PQfreeCancel(cancel);
}
void PQfreemem(void* ptr) {
    if (ptr) Pq().PQfreemem(ptr);
}
Oid PQftype(const PGresult* res, int field_num) {
    return Pq().PQftype(res, field_num);
}
PGcancel* PQgetCancel(PGconn* conn) {
    return Pq().PQgetCancel(conn);
}
int PQgetisnull(const PGresult* res, int tup_num, int field_num) {
    return Pq().PQgetisnull(res, tup_num, field_num);
}
int PQgetlength(const PGresult* res, int tup_num, int field_num) {
    return Pq().PQgetlength(res, tup_num, field_num);
}
PGresult* PQgetResult(PGconn* conn) {
    return Pq().PQgetResult(conn);
}
char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
    return Pq().PQgetvalue(res, tup_num, field_num);
}
char* PQhost(const PGconn* conn) {
    return Pq().PQhost(conn);
}
int PQisBusy(PGconn* conn) {
    return Pq().PQisBusy(conn);
}
int PQlibVersion() {
    return Pq().PQlibVersion();
}
int PQnfields(const PGresult* res) {
    return Pq().PQnfields(res);
}
int PQntuples(const PGresult* res) {
    return Pq().PQntuples(res);
}
int PQputCopyData(PGconn* conn, const char* buffer, int nbytes) {
    return Pq().PQputCopyData(conn, buffer, nbytes);
}
int PQputCopyEnd(PGconn* conn, const char* errormsg) {
    return Pq().PQputCopyEnd(conn, errormsg);
}
char* PQresultErrorField(const PGresult* res, int fieldcode) {
    return Pq().PQresultErrorField(res, fieldcode);
}
char* PQresultErrorMessage(const PGresult* res) {
    return Pq().PQresultErrorMessage(res);
}
ExecStatusType PQresultStatus(const PGresult* res) {
    return Pq().PQresultStatus(res);
}
int PQsendQueryParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                      const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                      int resultFormat) {
    return Pq().PQsendQueryParams(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
                                  resultFormat);
}
PQnoticeReceiver PQsetNoticeReceiver(PGconn* conn, PQnoticeReceiver proc, void* arg) {
    return Pq().PQsetNoticeReceiver(conn, proc, arg);
}
int PQsetSingleRowMode(PGconn* conn) {
    return Pq().PQsetSingleRowMode(conn);
}
int PQsetnonblocking(PGconn* conn, int arg) {
    return Pq().PQsetnonblocking(conn, arg);
}
int PQsocket(const PGconn* conn) {
    return Pq().PQsocket(conn);
}
ConnStatusType PQstatus(const PGconn* conn) {
    return Pq().PQstatus(conn);
}
PGTransactionStatusType PQtransactionStatus(const PGconn* conn) {
    return Pq().PQtransactionStatus(conn);
}
unsigned char* PQunescapeBytea(const unsigned char* strtext, size_t* retbuflen) {
    return Pq().PQunescapeBytea(strtext, retbuflen);
}

} // extern "C"

namespace db::pg {

ValueReaders LibpqValueReaders() {
    const Api& api = Pq();
    return {api.PQgetlength, api.PQgetvalue};
}

} // namespace db::pg
