// Handlers of Bcc, BSR, DBcc, Scc and TRAPcc.
#pragma once

#include "cpu/handlers/operands.h"
