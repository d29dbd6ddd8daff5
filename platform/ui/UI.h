// Everything of the form layer.
#pragma once

#include "platform/ui/Buttons.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Component.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Services.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Translation.h"
#include "platform/ui/Types.h"
