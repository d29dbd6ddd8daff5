#include "platform/xlsx/Workbook.h"

#include "platform/rtl/GuestThread.h"
#include "platform/rtl/PendingFiles.h"
#include "platform/rtl/SafeFile.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <fcntl.h>
#include <locale.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

namespace xlsx {

namespace {
constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;
constexpr double kDefaultWidth = 8.43;

// What the spreadsheet library reports, in the user's words (its own texts are English and name its internals).
std::string Causa(lxw_error e) {
    switch (e) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return "memória insuficiente";
    case LXW_ERROR_CREATING_XLSX_FILE:
        return "não foi possível criar o arquivo temporário da planilha";
    case LXW_ERROR_CREATING_TMPFILE:
        return "não foi possível criar os arquivos temporários da planilha";
    case LXW_ERROR_READING_TMPFILE:
        return "não foi possível ler os arquivos temporários da planilha";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return "não foi possível compactar a planilha no arquivo temporário";
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return "texto com mais de 32.767 caracteres";
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return "célula fora dos limites da planilha";
    default:
        return rtl::Format("a biblioteca de planilhas recusou os dados (código %d)", static_cast<int>(e));
    }
}

// Runs `work` (every call into the spreadsheet library) where the library's diagnostics cannot reach the host's
// standard error: the library prints them there and has no other way to report them. It runs on a thread of its
// own with a file table of its own, in which standard error is /dev/null; the other threads' descriptors stay as
// they are. The thread takes no asynchronous signal and is joined before this returns. Where the system refuses a
// file table of its own (a sandbox's filter), the thread runs with the process's table as it is.
void SemDiagnosticos(const std::function<void()>& work) {
    std::exception_ptr falha;
    auto corpo = [&] {
        // the spreadsheet library writes numbers (cells, widths) with printf: in the C locale on this thread, so
        // that 1234.5 is not written "1234,5" where the host's locale has a decimal comma
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
        uselocale(c);
        if (::unshare(CLONE_FILES) == 0) {
            const int nulo = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (nulo >= 0) {
                ::dup2(nulo, STDERR_FILENO);
                ::close(nulo);
            }
        }
        try {
            work();
        } catch (...) {
            falha = std::current_exception();
        }
    };
    std::thread t = rtl::StartGuestThread(corpo); // std::system_error when no thread can be made
    t.join();
    if (falha) std::rethrow_exception(falha);
}

// Writes the sheets with the spreadsheet library into `scratch`; what went wrong, or "" when nothing did.
std::string Assemble(const std::string& scratch, const std::vector<std::unique_ptr<TWorksheet>>& sheets) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(scratch.c_str(), &options);
    if (!wb) return Causa(LXW_ERROR_MEMORY_MALLOC_FAILED); // the library's only failure there
    lxw_format* dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "dd/mm/yyyy");
    std::string error;
    for (auto& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheet->Name().c_str());
        if (!ws) {
            error = "nome de planilha inválido \"" + sheet->Name() + "\"";
            break;
        }
        for (auto& [col, width] : sheet->ColumnWidths())
            worksheet_set_column(ws, col, col, width, nullptr);
        for (auto& [key, value] : sheet->Cells()) {
            lxw_row_t row = key.first;
            lxw_col_t col = key.second;
            lxw_error e = LXW_NO_ERROR;
            if (auto* d = std::get_if<double>(&value))
                e = worksheet_write_number(ws, row, col, *d, nullptr);
            else if (auto* i = std::get_if<std::int64_t>(&value))
                e = worksheet_write_number(ws, row, col, static_cast<double>(*i), nullptr);
            else if (auto* dt = std::get_if<TDateCell>(&value))
                e = worksheet_write_number(ws, row, col, dt->Value, dateFormat);
            else if (auto* s = std::get_if<std::string>(&value))
                e = s->empty() ? worksheet_write_blank(ws, row, col, nullptr)
                               : worksheet_write_string(ws, row, col, s->c_str(), nullptr);
            if (e != LXW_NO_ERROR) {
                error =
                    rtl::Format("%s (planilha %s, coluna %d, linha %d)", Causa(e), sheet->Name(), int(col), int(row));
                break;
            }
        }
        if (!error.empty()) break;
    }
    errno = 0;
    lxw_error closed = workbook_close(wb);
    // the library names its own step only; the folder it worked in and the system's reason (a full disk) are what
    // the user can act on
    if (error.empty() && closed != LXW_NO_ERROR) {
        const int reason = errno;
        error = Causa(closed) + " na pasta temporária " + scratch.substr(0, scratch.rfind('/') + 1);
        if (reason) error += ": " + rtl::SystemErrorText(reason);
    }
    return error;
}

} // namespace

void TWorksheet::set(int col, int row, TCellValue v) {
    if (col < 0 || row < 0 || col >= kMaxCols || row >= kMaxRows)
        throw EXlsxError(rtl::Format("Célula fora dos limites da planilha: coluna %d, linha %d", col, row));
    cells_[{row, col}] = std::move(v);
}

const TCellValue* TWorksheet::Cell(int col, int row) const {
    auto it = cells_.find({row, col});
    return it == cells_.end() ? nullptr : &it->second;
}

int TWorksheet::RowCount() const {
    return cells_.empty() ? 0 : cells_.rbegin()->first.first + 1;
}

int TWorksheet::ColumnCount() const {
    int n = 0;
    for (auto& [key, v] : cells_)
        n = std::max(n, key.second + 1);
    return n;
}

double TWorksheet::ColumnWidth(int col) const {
    auto it = widths_.find(col);
    return it == widths_.end() ? kDefaultWidth : it->second;
}

TWorkbook::TWorkbook() {
    Clear();
}

TWorksheet& TWorkbook::Sheet(int index) {
    if (index < 0 || index >= SheetCount()) throw EXlsxError(rtl::Format("Planilha %d não existe", index));
    return *sheets_[index];
}

TWorksheet& TWorkbook::Add() {
    // The next "SheetN" not in use.
    for (int n = SheetCount() + 1;; ++n) {
        std::string name = "Sheet" + std::to_string(n);
        bool used =
            std::any_of(sheets_.begin(), sheets_.end(), [&](auto& s) { return rtl::AnsiSameText(s->Name(), name); });
        if (!used) {
            sheets_.push_back(std::make_unique<TWorksheet>(name));
            return *sheets_.back();
        }
    }
}

void TWorkbook::Clear() {
    sheets_.clear();
    sheets_.push_back(std::make_unique<TWorksheet>("Sheet1"));
}

void TWorkbook::SaveToFile(const std::string& fileName) {
    auto fail = [&](const std::string& why) {
        return EXlsxError("Não foi possível gravar a planilha " + fileName + ": " + why);
    };
    if (fileName.empty()) throw EXlsxError("Não foi possível gravar a planilha: nome do arquivo não informado");
    // Check the sheet names before anything touches the file.
    for (size_t i = 0; i < sheets_.size(); ++i) {
        const std::string& name = sheets_[i]->Name();
        if (name.empty() || rtl::Utf8Length(name) > 31 || name.find_first_of("[]:*?/\\") != std::string::npos)
            throw fail("nome de planilha inválido \"" + name + "\"");
        for (size_t j = 0; j < i; ++j)
            if (rtl::AnsiSameText(sheets_[j]->Name(), name)) throw fail("nome de planilha repetido \"" + name + "\"");
    }
    // The spreadsheet library writes by name and reports failures without their reason: it writes a scratch file of
    // its own, and the finished workbook is copied to the target whole or not at all (SafeFile.h), so a full disk or
    // a device that takes nothing is reported with the system's reason and the previous file stays.
    std::string scratch;
    try {
        scratch = rtl::TemporaryFolder() + "planilha-XXXXXX";
    } catch (const rtl::Exception& e) {
        throw fail(e.Message());
    }
    const int scratchFd = mkstemp(scratch.data());
    if (scratchFd < 0)
        throw fail("não foi possível criar o arquivo temporário " + scratch + ": " + rtl::SystemErrorText(errno));
    ::close(scratchFd);
    rtl::TPendingFile pending(scratch);
    struct TRemove {
        const std::string& path;
        ~TRemove() { std::remove(path.c_str()); }
    } removeScratch{scratch};
    std::string error;
    try {
        SemDiagnosticos([&] { error = Assemble(scratch, sheets_); });
    } catch (const std::system_error& e) {
        throw fail("não foi possível iniciar a gravação: " + rtl::SystemErrorText(e.code().value()));
    }
    if (!error.empty()) throw fail(error);
    std::ifstream in(scratch, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (!in) throw fail("não foi possível ler o arquivo temporário " + scratch);
    try {
        rtl::TSafeFile out(fileName);
        out.Write(content.view());
        out.Commit();
    } catch (const rtl::Exception& e) {
        throw EXlsxError(e.what());
    }
    FileName = fileName;
}

} // namespace xlsx
