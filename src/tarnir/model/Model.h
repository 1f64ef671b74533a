#pragma once

// The whole IR model, for code that builds or rewrites modules.

#include "tarnir/model/Function.h"
#include "tarnir/model/Identifier.h"
#include "tarnir/model/Module.h"
#include "tarnir/model/Utils.h"
#include "tarnir/model/VKIRConstants.h"
#include "tarnir/model/blocks/BasicBlock.h"
#include "tarnir/model/blocks/StructuredBlocks.h"
#include "tarnir/model/types/StandardTypes.h"
#include "tarnir/model/types/Type.h"
#include "tarnir/model/values/ConstantValue.h"
#include "tarnir/model/values/Instruction.h"
#include "tarnir/model/values/PhiFunction.h"
#include "tarnir/model/values/SpecialValues.h"
#include "tarnir/model/values/VariableValue.h"
