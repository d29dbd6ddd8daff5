// A library that uses the page model and is unloaded again, as the host unloads the plug-in.
#include "platform/report/PageModel.h"

extern "C" __attribute__((visibility("default"))) int UsaNomesDeFonte() {
    report::TFontName a("Liberation Sans"), b("Liberation Serif"), c(std::string("Liberation Sans"));
    report::TFontName padrao;
    return (a == c) + !(a == b) + (padrao.str() == "Arial");
}
