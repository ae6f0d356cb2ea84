// Every instruction family's handler templates; the generated handler files include this.
#pragma once

#include "cpu/handlers/form.h"
#include "cpu/handlers/operands.h"

#include "cpu/handlers/data_movement.h"
#include "cpu/handlers/movem_movep.h"
#include "cpu/handlers/arithmetic.h"
#include "cpu/handlers/multiply_divide.h"
#include "cpu/handlers/decimal.h"
#include "cpu/handlers/logical.h"
#include "cpu/handlers/shifts.h"
#include "cpu/handlers/bit_operations.h"
#include "cpu/handlers/conditional.h"
#include "cpu/handlers/system_control.h"
#include "cpu/handlers/bounds_cas.h"
#if KELB_FPU_68881
#include "cpu/handlers/floating_point.h"
#endif
