// Slip output: PDF files in the temporary folder, their text and bars, pictures of the slip, preview and print.
#include "Fixture.h"

#include "billing/BoletoSaida.h"
#include "platform/report/Render.h"

#include <QImage>

using namespace slips_teste;

namespace {
[[maybe_unused]] auto* const ambiente = ::testing::AddGlobalTestEnvironment(new Ambiente);
}

TEST(SlipPictures, EachLayoutRendersToPng) {
    for (const char* banco : {"341", "021", "104", "399"}) {
        TTitulo t;
        PrepararTitulo(t, banco);
        if (std::string(banco) == "399") t.CobrancaRegistrada = 0;
        t.ImprimeComprovanteEntrega = aSim;
        auto r = CriarBoletoPreenchido(t);
        auto paginas = r->Prepare();
        for (int i = 0; i < paginas.PageCount(); ++i)
            report::RenderPageToImage(paginas.Pages[i], 110)
                .save(QString::fromStdString(std::string("slip_") + banco + "_" + std::to_string(i + 1) + ".png"));
    }
}
