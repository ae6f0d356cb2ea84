// Handlers of shifts and rotates.
#pragma once

#include "cpu/handlers/operands.h"
