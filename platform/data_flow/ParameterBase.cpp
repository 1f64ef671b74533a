/*
 * Streams a parameter of any type by way of its virtual `print`.
 */
#include "platform/data_flow/ParameterBase.h"

namespace Tarn::DataFlow {

ParameterBase::~ParameterBase() = default;

std::ostream& operator<<(std::ostream& out, const ParameterBase& parameter) {
    parameter.print(out);
    return out;
}

}  // namespace Tarn::DataFlow
