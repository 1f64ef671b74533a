/*
 * Registers the kernel's variables as globals of the IR module and finds them by name. The
 * constructor does all the registering, and it chooses for each variable whether functions may
 * only read it or must load and store it. Names have to be unique, also against the names of
 * loaded values, because later steps identify variables by them; a clash ends in an exception.
 */
#include "tarnir/build/converter/ModuleGlobals.h"

#include "backend_utils/InternalConstants.h"
#include "backend_utils/KernelData.h"
#include "tarnir/build/TypeUtils.h"
#include "tarnir/build/Utils.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {

void refuseReservedName(const TarnString& name) {
    throw BeyondLimitException("The name " + name + " is reserved for the compiler");
}

ModuleGlobals::ModuleGlobals(const ModulePtr& pModule, const KernelData& kernelData, bool bPerPixel)
    : pModule_(pModule) {
    for (const ParameterDataPtr& pParameter : kernelData.globals()) {
        const VariableValuePtr pGlobal = addReadOnly(*pParameter);
        // Only its name tells the output image from the inputs.
        if (pGlobal->type()->isImage() && !pGlobal->isInputImage()) refuseReservedName(pParameter->name());
    }
    for (const ParameterDataPtr& pDependent : kernelData.dependents()) {
        // Such a name marks a variable that the host never gets to see.
        if (pDependent->name().starts_with(InternalConstants::connectingVariableName_))
            refuseReservedName(pDependent->name());
        // In per-pixel code the dependents are only read. Otherwise this code computes them, so
        // they need storage, as with a float that becomes a pointer to float.
        if (bPerPixel) {
            addReadOnly(*pDependent);
        } else if (pDependent->type().isArray()) {
            // Elements are stored in place, so the array itself is never assigned.
            addReadOnly(*pDependent)->setProduced();
        } else {
            addWritable(*pDependent);
        }
    }
    for (const ParameterDataPtr& pVariable : kernelData.internalMutablePerPixelVariables()) addWritable(*pVariable);

    if (!kernelData.outputs().empty()) addOutput(*kernelData.outputs().front(), bPerPixel);
    TARN_CHECK(kernelData.outputs().size() <= 1, "ppOutput == pKernelData_->endOutputs()");

    // The value loaded from a global would be taken for the global of that name.
    for (const VariableValuePtr& pGlobal : pModule->globals()) {
        if (!pGlobal->type()->isPointer()) continue;
        const TarnString loadedName = pGlobal->loadedNameOfMutableVariable();
        if (find(loadedName)) refuseReservedName(loadedName);
    }

    // With no input or with several, this stays null, and sampling has to use the image it was
    // given.
    if (Utils::numInputImages(pModule) == 1) pOnlyInputImage_ = pModule->firstInputImage();
}

VariableValuePtr ModuleGlobals::find(const TarnString& name) const {
    const auto found = byName_.find(name);
    // Null is an ordinary answer here: callers also use it to test whether a name is free.
    return found == byName_.end() ? nullptr : found->second;
}

VariableValuePtr ModuleGlobals::addReadOnly(const ParameterData& variable) {
    VariableValuePtr pGlobal = VariableValue::createGlobal(
        variable.name(), variable.id(), TypeUtils::getType(variable.type()), VariableValue::Read, pModule_);
    add(pGlobal);
    return pGlobal;
}

void ModuleGlobals::addWritable(const ParameterData& variable) {
    add(VariableValue::createGlobal(variable.name(), variable.id(),
                                    PointerType::create(TypeUtils::getType(variable.type())),
                                    VariableValue::ReadWriteGlobal, pModule_));
}

void ModuleGlobals::addOutput(const ParameterData& output, bool bPerPixel) {
    const SharedPtr<ImageType> pImageType = TypeUtils::getImageType(TypeUtils::getType(output.type()));
    TARN_CHECK(pImageType, "pImageType");
    // The image gets a prefixed name so that the plain one is left for the pixel. In per-pixel
    // code an output dst yields two globals, the prefixed image and a writable dst of the pixel's
    // type; otherwise only the image exists.
    add(VariableValue::createGlobal(VKIRConstants::imagePrefix_ + output.name(), VariableValue::kNoParseTreeId,
                                    pImageType, VariableValue::Read, pModule_));
    if (bPerPixel) addWritable(output);
}

void ModuleGlobals::add(const VariableValuePtr& pGlobal) {
    // The name is entered before the module is changed, so a duplicate throws without adding a
    // second global.
    if (!byName_.emplace(pGlobal->id().name(), pGlobal).second) refuseReservedName(pGlobal->id().name());
    pModule_->addGlobal(pGlobal);
}

}  // namespace Tarn::DazedIdarodar::ir
