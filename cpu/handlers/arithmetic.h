// Handlers of add, subtract, compare and negate.
#pragma once

#include "cpu/handlers/operands.h"
