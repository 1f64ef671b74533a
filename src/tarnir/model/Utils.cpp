#include "tarnir/model/Utils.h"

#include "common/NumberText.h"

namespace Tarn::DazedIdarodar::ir {

TarnString Utils::prepareFloatForPrinting(float value) {
    TarnString text = toFixedText(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace Tarn::DazedIdarodar::ir
