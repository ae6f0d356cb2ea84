// Handlers of single-bit instructions, TAS and the bit fields.
#pragma once

#include "cpu/handlers/operands.h"
