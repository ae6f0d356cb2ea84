// Handlers of multiply and divide.
#pragma once

#include "cpu/handlers/operands.h"
