#include "backend_jex/JEXFunction.h"

#include "JexShaderCompiler/sm4/SM4Text.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

const RegInfo* JEXFunction::findRegister(std::string_view name) const {
    const auto entry = spSM4RegMap->find(name);
    return entry == spSM4RegMap->end() ? nullptr : &entry->second;
}

const WGFShaderCompiler::CCodeContainer& JEXFunction::code() const {
    TARN_CHECK(spCode, "spCode");
    return *spCode;
}

void JEXFunction::CancelAndDestroy() {
    if (spCode) spCode->fillWithInt3();
    spCode.reset();
}

std::ostream& operator<<(std::ostream& out, const JEXFunction& function) {
    TARN_CHECK(function.spAsm, "f.spAsm");
    printSM4Program(out, *function.spAsm);
    return out;
}

}  // namespace Tarn::DazedIdarodar
