#pragma once

// Everything that a host calls. The syntax tree, the IR and the JIT are exported too, through their own headers.

#include "Library.h"
#include "backend_glsl/GLSLPerPixelFunctionsBackEndCompiler.h"
#include "backend_glsl/GLSLPerPixelRuntime.h"
#include "backend_jex/Compilers.h"
#include "backend_jex/runtime/IR2JEXGeneralPurposeRuntime.h"
#include "backend_jex/runtime/JEXPerFrameRuntime.h"
#include "backend_jex/runtime/JEXPerPixelRuntime.h"
#include "backend_obc/OBCKernelAnalyzer.h"
#include "backend_obc/OBCPerPixelFunctionsBackEndCompiler.h"
#include "backend_obc/OBCPrettyPrinter.h"
#include "concatenation/Concatenation.h"
#include "front_end/KernelFrontEndCompiler.h"
#include "front_end/LibraryFrontEndCompiler.h"
#include "general_purpose/GeneralPurposeFrontEndCompiler.h"
#include "graph/GraphCompiler.h"
#include "platform/Siblings.h"
#include "utils/ParameterCreate.h"
#include "vornik/VornikParameter.h"
