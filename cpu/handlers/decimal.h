// Handlers of decimal arithmetic: ABCD, SBCD, NBCD, PACK and UNPK.
#pragma once

#include "cpu/handlers/operands.h"
