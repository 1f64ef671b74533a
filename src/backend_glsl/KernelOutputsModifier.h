#pragma once

namespace Tarn::DazedIdarodar {

class Kernel;

/// Makes a valid kernel work on a global "temp_" variable in place of each output, and copy it to the output whenever
/// evaluatePixel ends. The trees are changed in place, so the kernel must be a clone.
void modifyKernelOutputs(Kernel& kernel);

}  // namespace Tarn::DazedIdarodar
