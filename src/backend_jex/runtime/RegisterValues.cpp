/*
 * Converts parameters to four-word registers and back, and prints registers for debugging. The
 * type of a value decides how many registers it takes and how its components spread over the
 * lanes. Writing and reading use the same layout rule, so a value survives the round trip. Both
 * directions dispatch on the basic type to templates that handle one C++ type each, with arrays of
 * float and float4 treated apart.
 */
#include "backend_jex/runtime/RegisterValues.h"

#include <bit>
#include <ostream>

#include "common/NumberText.h"
#include "common/ValueTypes.h"
#include "vornik/VornikParameter.h"

namespace Tarn::DazedIdarodar {
namespace {

using DataFlow::Parameter;
using DataFlow::ParameterPtr;
using DataFlow::valueIf;

// Components per register follow from this count: a 3x3 matrix has 9 components in 3 registers, so
// 3 in each, whereas a float2 keeps both in one.
template <class T>
constexpr size_t kRegisterCount = 1;
template <int Size>
constexpr size_t kRegisterCount<Matrix<Size>> = Size;

template <class T>
void appendRegisters(TarnVector<JEXScalarRegister>& registers, const T& value) {
    const auto components = componentsOf(value);
    const size_t perRegister = components.size() / kRegisterCount<T>;
    for (size_t i = 0; i < components.size(); ++i) {
        // A new register starts with zeroed lanes, so those the value does not fill stay zero. For
        // a 3x3 matrix, component 4 lands in register 1, lane 1.
        if (i % perRegister == 0) registers.emplace_back();
        uint32_t& word = registers.back().lanes[i % perRegister];
        // Floats and ints keep their bit pattern; a bool is narrower than a word and is widened to
        // 0 or 1 instead.
        if constexpr (sizeof components[i] == sizeof word)
            word = std::bit_cast<uint32_t>(components[i]);
        else
            word = components[i];
    }
}

template <class T>
T valueAt(const JEXScalarRegister* pRegisters) {
    T value{};
    const auto components = componentsOf(value);
    const size_t perRegister = components.size() / kRegisterCount<T>;
    using Component = typename decltype(components)::value_type;
    for (size_t i = 0; i < components.size(); ++i) {
        const uint32_t word = pRegisters[i / perRegister].lanes[i % perRegister];
        // Any nonzero word counts as true, not just the 1 that `appendRegisters` writes, so an
        // all-ones mask reads as true too.
        if constexpr (std::same_as<Component, bool>)
            components[i] = word != 0;
        else
            components[i] = std::bit_cast<Component>(word);
    }
    return value;
}

template <class T>
ParameterPtr singleAt(const TarnString& name, const JEXScalarRegister* pRegisters) {
    const auto pParameter = Parameter<T>::create(T(), name);
    if (pRegisters) pParameter->setValue(valueAt<T>(pRegisters));
    return pParameter;
}

template <class T>
ParameterPtr arrayAt(const TarnString& name, int size, const JEXScalarRegister* pRegisters) {
    // Each element has a register to itself, so five floats are read from lane 0 of five
    // registers. The parameter is created before the elements are filled, hence the second step
    // that sets its value.
    TarnVector<T> elements(size);
    const auto pParameter = Parameter<TarnVector<T>>::create(elements, name);
    if (!pRegisters) return pParameter;
    for (int i = 0; i < size; ++i) elements[i] = valueAt<T>(pRegisters + i);
    pParameter->setValue(elements);
    return pParameter;
}

TarnString addressText(const void* pAddress) {
    constexpr size_t kDigits = 16;
    // Padding to a fixed width keeps the debug columns aligned: address 0x1230 becomes
    // "@0x0000000000001230 =". A 64-bit address has at most 16 hex digits, so the subtraction
    // cannot wrap.
    const TarnString digits = toText(std::bit_cast<uintptr_t>(pAddress), 16);
    return "@0x" + TarnString(kDigits - digits.size(), '0') + digits + " =";
}

TarnString wordsText(const JEXScalarRegister& reg, int count, bool bFloats, int decimals) {
    TarnString text;
    // Words that are not floats print as signed integers, so 0xFFFFFFFF appears as -1.
    for (uint32_t word : std::span(reg.lanes).first(count))
        text += ' ' + (bFloats ? toFixedText(std::bit_cast<float>(word), decimals) : toText(static_cast<int>(word)));
    return text;
}

}  // namespace

Type typeOfParameter(const ParameterPtr& pParameter) {
    Type::BasicType basicType{};
    bool bArray = false;
    VornikParameter::getTypeCode(pParameter, basicType, bArray);
    if (!bArray) return basicType;
    // The size is not part of the type code and has to come from the vector itself. This relies on
    // float and float4 being the only element types reported as arrays.
    const size_t size = basicType == Type::FLOAT ? valueIf<TarnVector<float>>(pParameter.get())->size()
                                                 : valueIf<TarnVector<float4>>(pParameter.get())->size();
    return {basicType, static_cast<int>(size)};
}

TarnVector<JEXScalarRegister> registersOf(const ParameterPtr& pParameter) {
    TarnVector<JEXScalarRegister> registers;
    // Arrays are tried first because the dispatch below goes by basic type alone, which is the
    // same for a float and an array of floats.
    if (const auto* pFloats = valueIf<TarnVector<float>>(pParameter.get())) {
        TARN_CHECK(!pFloats->empty(), "numRegs");
        for (float element : *pFloats) appendRegisters(registers, element);
    } else if (const auto* pVectors = valueIf<TarnVector<float4>>(pParameter.get())) {
        for (const float4& element : *pVectors) appendRegisters(registers, element);
    } else {
        withValueType(typeOfParameter(pParameter).basicType(),
                      [&]<class T>(T) { appendRegisters(registers, *valueIf<T>(pParameter.get())); });
    }
    return registers;
}

ParameterPtr ConstructParameterFromAddress(const TarnString& name, const Type& type,
                                           const JEXScalarRegister* pRegisters) {
    // Regions are handled before the rest because their value is a float4, not a type of its own.
    if (type.isRegion()) return singleAt<float4>(name, pRegisters);
    if (!type.isArray())
        return withValueType(type.basicType(), [&]<class T>(T) { return singleAt<T>(name, pRegisters); });

    switch (type.basicType()) {
        case Type::FLOAT: return arrayAt<float>(name, type.arraySize(), pRegisters);
        case Type::FLOAT4: return arrayAt<float4>(name, type.arraySize(), pRegisters);
        case Type::REGION: TARN_FAIL("!type.isArray()");
        default:
            TARN_FAIL(
                "!type.isArray() || type.basicType() == DazedIdarodar::Type::FLOAT || "
                "type.basicType() == DazedIdarodar::Type::FLOAT4 || type.basicType() == DazedIdarodar::Type::REGION");
    }
}

void formatRegisterDebugLines(std::ostream& out, Type::BasicType basicType, const char* name, int reg, int element,
                              const JEXScalarRegister* pRegisters, uint64_t count, const char* comment) {
    const Type type = basicType;
    // There is no way to interpret the words of an unknown type, so the line gives the address and
    // no values.
    if (type.componentType() == Type::UNKNOWN) {
        out << name << '[' << reg << "]  " << addressText(pRegisters) << " Unsupported format??? (" << comment << ")\n";
    } else if (type.isMatrix()) {
        const int size = type.columnCount();
        for (int column = 0; column < size; ++column) {
            // Constant slots are numbered apart from their registers.
            if (*name == 'c')
                out << name << reg << '[' << column;
            else
                out << name << '[' << reg + column;
            out << (size == 4 ? "] " : "]  ") << addressText(pRegisters + column)
                << wordsText(pRegisters[column], size, true, size == 4 ? 3 : 2) << " (" << comment << " col " << column
                << ")\n";
        }
    } else {
        const bool bFloats = type.componentType() == Type::FLOAT;
        // `pRegisters` already points at the element, so only the label needs its number: element
        // 3 with a count of 5 prints a single line marked [3].
        const bool bOneElement = bFloats && element != 0;
        for (uint64_t i = 0; i < (bOneElement ? 1 : count); ++i) {
            out << name << reg << '[' << (bOneElement ? element : i) << "] " << addressText(pRegisters + i)
                << wordsText(pRegisters[i], 4, bFloats, 2) << " (" << comment << ")\n";
        }
    }
}

}  // namespace Tarn::DazedIdarodar
