/*
 * Prints a run of components as a bracketed list, which vectors, matrices and dynamic arrays
 * share.
 */
#include "platform/core/Values.h"

#include <ostream>

namespace Tarn {

template <class T>
std::ostream& printComponents(std::ostream& out, const T* pFirst, const T* pLast) {
    out << '(';
    // The separator goes before each value but the first, so 1, 2, 3 give "(1, 2, 3)" and an empty
    // run gives "()".
    for (const T* pValue = pFirst; pValue != pLast; ++pValue) out << (pValue == pFirst ? "" : ", ") << *pValue;
    return out << ')';
}

// The template's body is visible only here, so another component type needs its own instantiation.
template std::ostream& printComponents(std::ostream&, const bool*, const bool*);
template std::ostream& printComponents(std::ostream&, const int*, const int*);
template std::ostream& printComponents(std::ostream&, const float*, const float*);

std::ostream& operator<<(std::ostream& out, const TarnVector<float>& values) {
    return printComponents(out, values.data(), values.data() + values.size());
}

}  // namespace Tarn
