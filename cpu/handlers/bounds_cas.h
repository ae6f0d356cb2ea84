// Handlers of CHK, CHK2/CMP2, CAS, CAS2, MOVES, CALLM and RTM.
#pragma once

#include "cpu/handlers/operands.h"
