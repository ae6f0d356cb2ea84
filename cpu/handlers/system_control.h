// Handlers of subroutine, trap and system-control instructions.
#pragma once

#include "cpu/handlers/operands.h"
