// Handlers of AND, OR, EOR and NOT.
#pragma once

#include "cpu/handlers/operands.h"
