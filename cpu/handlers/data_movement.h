// Handlers of MOVE, MOVEA, MOVEQ, LEA, PEA, EXG, SWAP, EXT, CLR and TST.
#pragma once

#include "cpu/handlers/operands.h"
