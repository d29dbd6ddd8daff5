// The library's life: start-up, the hand-over of the host's connection, showing the report form and
// shutting down. The exported entry points (Exports.cpp) are thin wrappers over these.
#pragma once

#include "platform/db/DBTables.h"
#include "platform/ui/Forms.h"

#include <functional>

// The library-wide dialogs created at start-up and freed by LibExit: F_PesquisaGlobal, F_PesquisaGlobal2,
// F_PesquisaGlobal5Report (their own units) and F_PesquisaGlobal5, the shipping report's lookup dialog.
#include "forms/C_PesquisaGlobal.h"
#include "forms/C_PesquisaGlobal2.h"
#include "forms/C_PesquisaGlobal5Report.h"
// The report form created last (modal runs free it; the variable is not cleared).
extern ui::TForm* F_RExpedicaoV2;

namespace expedicao {

// Start-up: dialogs, data module, the library's date format. No database work.
void IniciaBiblioteca();

// DBSync: adopts the host's handle, reads the session parameters, selects the language.
void Sincroniza(db::hDBIDb handle);

// Ex_F_RExpedicaoV2: creates a report form and shows it.
void AbreRelatorioExpedicao(bool modal);

// Shows a report form after checking the server clock against the local one; frees it after a modal run.
void MostraForm(ui::TForm* form, bool modal);

// True when the server and local clocks differ by more than three hours (exactly three passes).
bool RelogioForaDoLimite(rtl::TDateTime servidor, rtl::TDateTime local);

// LibExit: frees the library-wide objects (report forms still open first) and finalizes.
void FinalizaBiblioteca();

// The component library's initialization state (dxFinalize done or not), true also once LibExit came while the
// library's code ran and waits for it to return.
bool Finalizada();
// Ends a LibExit that waited for the library's code to return, when none runs any more.
void ConcluiFinalizacao();
// The process's exit, called by another thread of the host while DBSync or a PDF run is under way: stops the run at
// its next page, where it waits for the process's end, and waits (at most 30 seconds) until it is there or has
// returned, so that the exit does not destroy what it uses. DBSync or a PDF run started later waits at its start.
void EsperaPdfEmCurso();
// Drops the deferred end not yet run (unload).
void EsqueceContextoDaSaida();

// The report form factory: creates the form through the application object into F_RExpedicaoV2.
using TReportFormFactory = std::function<ui::TForm*()>;
void SetReportFormFactory(TReportFormFactory factory); // empty restores the built-in one
ui::TForm* CriaFormRelatorio();

// Report forms shown non-modally and still owned by the application.
std::vector<ui::TForm*> FormsRelatorioAbertos();

} // namespace expedicao
