/*
 * Runs the registration calls of the bank units once and passes the column-to-JSON lists on to
 * their own start and end calls. A static flag guards the bank part and Finalize leaves it set, so
 * only the list part runs again when Initialize follows Finalize.
 */
#include "billing/BillingInit.h"

#include "billing/Cob001.h"
#include "billing/Cob004.h"
#include "billing/Cob021.h"
#include "billing/Cob033.h"
#include "billing/Cob094.h"
#include "billing/Cob104.h"
#include "billing/Cob212.h"
#include "billing/Cob224.h"
#include "billing/Cob237.h"
#include "billing/Cob246.h"
#include "billing/Cob275.h"
#include "billing/Cob329.h"
#include "billing/Cob341.h"
#include "billing/Cob347.h"
#include "billing/Cob356.h"
#include "billing/Cob399.h"
#include "billing/Cob409.h"
#include "billing/Cob422.h"
#include "billing/Cob453.h"
#include "billing/Cob457.h"
#include "billing/Cob479.h"
#include "billing/Cob604.h"
#include "billing/Cob643.h"
#include "billing/Cob653.h"
#include "billing/Cob707.h"
#include "billing/Cob745.h"
#include "billing/Cob748.h"
#include "billing/Cob756.h"
#include "billing/CobrancaRemessa.h"
#include "billing/UDeDadosParaJSON.h"

namespace billing {

void Initialize() {
    static bool registrados = false;
    if (!registrados) {
        // order of the units
        RegistrarCob707();
        RegistrarCob237();
        RegistrarCob001();
        RegistrarCob004();
        RegistrarCob275();
        RegistrarCob356();
        RegistrarCob033();
        RegistrarCob341();
        RegistrarCob453();
        RegistrarCob422();
        RegistrarCob399();
        RegistrarCob479();
        RegistrarCob409();
        RegistrarCob347();
        RegistrarCob653();
        RegistrarCob745();
        RegistrarCob748();
        RegistrarCob756();
        RegistrarCob104();
        RegistrarCob246();
        RegistrarCob212();
        RegistrarCob643();
        RegistrarCob224();
        RegistrarCob021();
        RegistrarCob604();
        RegistrarCob329();
        RegistrarCob457();
        RegistrarCob094();
        // the file operations of the banks without a format of their own
        RegistrarArquivosBancos();
        // Set last, so a registration that throws leaves the flag false and the next call starts
        // again from the first unit.
        registrados = true;
    }
    // Outside the guard because Finalize releases the lists: Initialize, Finalize, Initialize has
    // to build them anew while the classes stay registered.
    InicializarDeDadosParaJSON();
}

void Finalize() {
    FinalizarDeDadosParaJSON();
}

} // namespace billing
