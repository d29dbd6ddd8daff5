// The printing system's client library is loaded at the first print and stays loaded: a host that never prints does
// not map it, and one that unloads the plug-in keeps it whole for the threads that used it.
#include "platform/report/Cups.h"

#pragma GCC visibility push(hidden)
#include <cups/cups.h>
#pragma GCC visibility pop

#include <dlfcn.h>
#include <sys/socket.h>

#include <cstdio>

namespace report {

namespace {

// This one list is expanded twice, first into the fields of Api and then into the lookups in Load,
// so a name added here gets both its slot and its binding. A name the library does not export
// makes Load fail as a whole, not just for that function.
#define TORVA_CUPS_FUNCTIONS(X)                                                                                        \
    X(cupsAddOption) X(cupsCancelJob2) X(cupsCreateJob) X(cupsFinishDocument) X(cupsFreeDests) X(cupsFreeJobs)         \
    X(cupsFreeOptions) X(cupsGetJobs2) X(cupsGetNamedDest) X(cupsGetOption) X(cupsLastError) X(cupsLastErrorString)    \
    X(cupsStartDocument) X(cupsWriteRequestData) X(cupsServer) X(cupsEncryption) X(ippPort) X(httpConnect2)         \
    X(httpClose)

// Each slot takes its type from the CUPS header through decltype, which names the function without
// linking to it, so calls through the table are checked like direct ones.
struct Api {
#define TORVA_CUPS_SLOT(name) decltype(&::name) name;
    TORVA_CUPS_FUNCTIONS(TORVA_CUPS_SLOT)
#undef TORVA_CUPS_SLOT
};

// Null when the library is missing (or lacks a function); tried again at the next print.
const Api* Load() {
    // RTLD_NOW resolves the library's own undefined functions here, so an unusable library shows
    // as a null handle and not as a failure in the middle of a print.
    void* lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) return nullptr;
    static Api api{};
#define TORVA_CUPS_BIND(name)                                                                                          \
    api.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                                                \
    if (!api.name) return nullptr;
    // The macro returns from Load at the first name not found. The table may then be half filled,
    // but its address is not handed out, and the next attempt binds every slot from the start.
    TORVA_CUPS_FUNCTIONS(TORVA_CUPS_BIND)
#undef TORVA_CUPS_BIND
    return &api;
}

const Api* Cups() {
    static const Api* api = nullptr;
    if (!api) api = Load();
    return api;
}

// Tells a scheduler that could not be reached from one that answered with a refusal. SendToPrinter
// asks this both after a failed lookup and after a failed job creation.
bool Unreachable(ipp_status_t status) {
    return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL;
}

} // namespace

// The base starts with an empty message because Text reads Kind, Queue, Reason and JobId, which
// are initialised only after the base.
EPrintRefused::EPrintRefused(TKind kind, std::string queue, std::string reason, int jobId, int language)
    : rtl::Exception(""), Kind(kind), Queue(std::move(queue)), Reason(std::move(reason)), JobId(jobId) {
    // The assignment goes to the std::runtime_error part alone, replacing the stored message and
    // leaving this class's fields as they are.
    static_cast<std::runtime_error&>(*this) = std::runtime_error(Text(language));
}

// Language 2 gives Spanish, 3 English and any other value Portuguese. For example, Refused with
// queue "lp", reason "busy" and language 3 reads "Printer lp refused the print (busy). Nothing was
// printed."
std::string EPrintRefused::Text(int language) const {
    const bool es = language == 2, en = language == 3;
    const char* nada = es ? " No se imprimió nada." : en ? " Nothing was printed." : " Nada foi impresso.";
    const std::string motivo = Reason.empty() ? std::string() : " (" + Reason + ")";
    std::string t;
    switch (Kind) {
    case TKind::NoPrintingSystem:
        t = es ? "El sistema de impresión (CUPS) no está instalado."
               : en ? "The printing system (CUPS) is not installed." : "O sistema de impressão (CUPS) não está instalado.";
        break;
    case TKind::NoServer:
        t = (es ? "El sistema de impresión (CUPS) no responde"
                : en ? "The printing system (CUPS) does not answer" : "O sistema de impressão (CUPS) não responde") +
            motivo + ".";
        break;
    case TKind::NoDefaultPrinter:
        t = es ? "No hay impresora predeterminada." : en ? "There is no default printer." : "Não há impressora padrão.";
        break;
    case TKind::NoSuchPrinter:
        t = es ? "La impresora " + Queue + " no existe."
               : en ? "There is no printer " + Queue + "." : "A impressora " + Queue + " não existe.";
        break;
    case TKind::NotAccepting:
        t = es ? "La impresora " + Queue + " rechazó la impresión: su cola no acepta trabajos."
               : en ? "Printer " + Queue + " refused the print: its queue is not accepting jobs."
                    : "A impressora " + Queue + " recusou a impressão: a fila não está aceitando trabalhos.";
        break;
    case TKind::Refused:
        t = (es ? "La impresora " + Queue + " rechazó la impresión"
                : en ? "Printer " + Queue + " refused the print" : "A impressora " + Queue + " recusou a impressão") +
            motivo + ".";
        break;
    case TKind::Dropped:
        t = (es ? "La impresora " + Queue + " canceló el trabajo " + std::to_string(JobId)
                : en ? "Printer " + Queue + " cancelled job " + std::to_string(JobId)
                     : "A impressora " + Queue + " cancelou o trabalho " + std::to_string(JobId)) +
            motivo + ".";
        break;
    }
    return t + nada;
}

TPrintResult SendToPrinter(const std::string& queue, const std::string& title, const std::string& pdfFile,
                           const std::vector<std::pair<std::string, std::string>>& options, int language) {
    using K = EPrintRefused::TKind;
    const Api* c = Cups();
    if (!c) throw EPrintRefused(K::NoPrintingSystem, queue, {}, 0, language);
    const auto slash = queue.find('/');
    // Without a slash, find gives npos and substr keeps the whole string. "lp/draft" splits into
    // "lp" and "draft"; "lp" leaves the instance empty.
    const std::string name = queue.substr(0, slash);
    const std::string instance = slash == std::string::npos ? std::string() : queue.substr(slash + 1);
    // Reads the library's last error text, so it must run before another CUPS call replaces that
    // text.
    auto falha = [&](K kind, const std::string& fila, int job = 0) {
        const char* why = c->cupsLastErrorString();
        return EPrintRefused(kind, fila, why ? why : "", job, language);
    };

    cups_dest_t* dest = c->cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.empty() ? nullptr : name.c_str(),
                                            instance.empty() ? nullptr : instance.c_str());
    if (!dest) {
        // no such printer, or no scheduler to ask: the library tells them apart only by a connection of its own
        const char* servidor = c->cupsServer();
        // A blocking connection that gives up after 5000 milliseconds. It is only a probe and is
        // closed at once.
        http_t* http = c->httpConnect2(servidor, c->ippPort(), nullptr, AF_UNSPEC, c->cupsEncryption(), 1, 5000,
                                       nullptr);
        if (!http) throw EPrintRefused(K::NoServer, queue, servidor ? servidor : "", 0, language);
        c->httpClose(http);
        if (Unreachable(c->cupsLastError())) throw falha(K::NoServer, queue);
        throw EPrintRefused(name.empty() ? K::NoDefaultPrinter : K::NoSuchPrinter, queue, {}, 0, language);
    }
    // Frees the destination on every way out, including the throws below.
    struct FreeDest {
        const Api* c;
        cups_dest_t* d;
        ~FreeDest() { c->cupsFreeDests(1, d); }
    } freeDest{c, dest};
    // The name the library resolved, used from here on because `queue` may be empty or carry an
    // instance. Errors then name the actual printer even when the default was asked for.
    const std::string fila = dest->name;

    cups_option_t* opts = nullptr;
    int n = 0;
    // cupsAddOption may move the array and returns the new count, so both `opts` and `n` must be
    // carried from call to call.
    for (const auto& [k, v] : options)
        n = c->cupsAddOption(k.c_str(), v.c_str(), n, &opts);
    // The caller's options are already in, so a default is added only where its name is absent.
    // With "sides=one-sided" given and defaults "sides=two-sided" and "media=A4", the job gets
    // one-sided and A4.
    for (int i = 0; i < dest->num_options; ++i)
        if (!c->cupsGetOption(dest->options[i].name, n, opts))
            n = c->cupsAddOption(dest->options[i].name, dest->options[i].value, n, &opts);
    struct FreeOptions {
        const Api* c;
        int& n;
        cups_option_t*& o;
        ~FreeOptions() { c->cupsFreeOptions(n, o); }
    } freeOptions{c, n, opts};

    const int job = c->cupsCreateJob(CUPS_HTTP_DEFAULT, fila.c_str(), title.c_str(), n, opts);
    if (job <= 0) {
        const ipp_status_t st = c->cupsLastError();
        if (st == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS) throw EPrintRefused(K::NotAccepting, fila, {}, 0, language);
        if (Unreachable(st)) throw falha(K::NoServer, fila);
        if (st == IPP_STATUS_ERROR_NOT_FOUND) throw EPrintRefused(K::NoSuchPrinter, fila, {}, 0, language);
        throw falha(K::Refused, fila);
    }
    // from here on a failure leaves no half-sent job behind
    auto desiste = [&] {
        // The exception is built before the cancel, whose own outcome would otherwise replace the
        // error being reported.
        EPrintRefused e = falha(K::Refused, fila);
        // The final 1 purges the job instead of only cancelling it.
        c->cupsCancelJob2(CUPS_HTTP_DEFAULT, fila.c_str(), job, 1);
        return e;
    };
    // The final 1 marks this as the job's last document. HTTP_STATUS_CONTINUE means the server is
    // ready for the file's bytes.
    if (c->cupsStartDocument(CUPS_HTTP_DEFAULT, fila.c_str(), job, title.c_str(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE)
        throw desiste();
    std::FILE* f = std::fopen(pdfFile.c_str(), "rb");
    if (!f) throw desiste();
    char buffer[65536];
    bool enviado = true;
    for (size_t lidos; enviado && (lidos = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        enviado = c->cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, lidos) == HTTP_STATUS_CONTINUE;
    // fread returns 0 both at the end of the file and on a read error; ferror separates them, so a
    // truncated read does not pass as a complete document.
    enviado = enviado && !std::ferror(f);
    std::fclose(f);
    // Called even after a failed write, so that the open request is ended before desiste sends its
    // cancel.
    const ipp_status_t fim = c->cupsFinishDocument(CUPS_HTTP_DEFAULT, fila.c_str());
    // Statuses up to IPP_STATUS_OK_EVENTS_COMPLETE are the successful ones, including those where
    // the printer ignored or substituted some options.
    if (!enviado || fim > IPP_STATUS_OK_EVENTS_COMPLETE) throw desiste();

    // the job as the system holds it now: one it has already dropped was not printed
    cups_job_t* jobs = nullptr;
    // Finished jobs are asked for too, since a cancelled or aborted job is no longer among the
    // active ones.
    const int count = c->cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, fila.c_str(), 0, CUPS_WHICHJOBS_ALL);
    // Pending stands when the listing fails or does not contain the job: the document was
    // accepted, so only a state actually reported as aborted or cancelled counts as dropped.
    ipp_jstate_t estado = IPP_JSTATE_PENDING;
    for (int i = 0; i < count; ++i)
        if (jobs[i].id == job) estado = jobs[i].state;
    if (count > 0) c->cupsFreeJobs(count, jobs);
    if (estado == IPP_JSTATE_ABORTED || estado == IPP_JSTATE_CANCELED)
        throw EPrintRefused(K::Dropped, fila, {}, job, language);
    return TPrintResult{fila, job, {}};
}

} // namespace report
