#pragma once

#include "platform/core/Containers.h"
#include "platform/core/Pointers.h"

namespace Tarn::DazedIdarodar {

/// Owns what the parser's stack refers to. The stack is copied byte for byte and dropped at a syntax error, so its
/// entries are plain pointers into here, good until the parse ends.
class KeptValues {
public:
    template <class T>
    T* operator()(T value) {
        SharedPtr<T> pValue = makeShared<T>(std::move(value));
        T* pKept = pValue.get();
        values_.push_back(std::move(pValue));
        return pKept;
    }

private:
    TarnVector<SharedPtr<void>> values_;
};

}  // namespace Tarn::DazedIdarodar
