// Handlers of MOVEM and MOVEP.
#pragma once

#include "cpu/handlers/operands.h"
