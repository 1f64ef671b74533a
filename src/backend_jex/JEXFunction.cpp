#include "backend_jex/JEXFunction.h"

#include "JexShaderCompiler/sm4/SM4Text.h"
#include "backend_utils/RunRefusal.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

const RegInfo* JEXFunction::findRegister(std::string_view name) const {
    const auto entry = spSM4RegMap->find(name);
    return entry == spSM4RegMap->end() ? nullptr : &entry->second;
}

const WGFShaderCompiler::CCodeContainer& JEXFunction::code() const {
    // A host may run what it has destroyed.
    REFUSE_RUN_UNLESS(spCode, "The kernel's compiled code has been destroyed");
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
