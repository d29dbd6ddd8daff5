#pragma once
// SQL texts of the shipping conference report: the six statement templates and the slaughter-lot summary base.
#include <string>

namespace expedicao {

enum class Template {
    Analitico,
    AnaliticoEquipe,
    Sintetico,
    SinteticoEquipe,
    SinteticoRast,
    SinteticoEquipeRast,
};

// Component name of a template (Q_ExpedicaoAnalitico, ...).
const char* TemplateName(Template t);
// The template's text, lines separated by '\n'. It ends inside the inner statement, after its fixed conditions.
const std::string& TemplateText(Template t);
// Base text of the slaughter-lot summary; ends with "WHERE 1 = 1".
const std::string& ResumoAbateBaseText();

} // namespace expedicao
