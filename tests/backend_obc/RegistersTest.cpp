/*
 * Checks where a register file places scalars, vectors, matrices and arrays, and when a place
 * becomes free again. The tests reserve values and mostly read them back through placeOf. A value
 * keeps its components taken while it lives, so a temporary dropped at the end of a statement
 * frees its place for the next reservation. Which results are kept in variables therefore decides
 * what later lines expect.
 */
#include <gmock/gmock.h>

#include <random>

#include "backend_obc/OBCRegisterFile.h"
#include "support/Expect.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using testing::ElementsAre;

/// The register and the components in reading order, such as "2.zx".
std::string placeOf(const OBCValue& value) {
    std::string text = std::to_string(value.registerIndex()) + '.';
    // Swizzle indices count within the mask, not within xyzw: with x and z in the mask, index 1
    // means z. The bit must be found before a letter can be chosen.
    for (const int position : value.swizzleIndices())
        text += "xyzw"[OBCUtils::bitPosition(15, OBCUtils::subset(value.mask(), position, 1))];
    return text;
}

TEST(ByteCodeRegisters, AViewHoldsOnlyWhatItSelects) {
    OBCRegisterFile file(REGISTER_FLOAT);
    OBCValue view = file.reserveVector(4).applySwizzle({2, 0});
    EXPECT_EQ(placeOf(view), "0.zx");
    EXPECT_THAT(view.swizzleIndices(), ElementsAre(1, 0));
    EXPECT_EQ(placeOf(view.subset(0, 1)), "0.x");
    EXPECT_EQ(placeOf(file.reserveScalar()), "0.y");
    // Only y and w are free in register 0, and they are not adjacent, so the pair goes to register
    // 1.
    EXPECT_EQ(placeOf(file.reserveVector(2)), "1.xy");
    EXPECT_EQ(internalErrorOf([&] { file.reserve(0, 3); }), "!p");

    // Index 1 is in reading order, so it picks x from "zx"; giving up z leaves yzw free together.
    view = view.applySwizzle({1}).repeat(3);
    EXPECT_EQ(placeOf(view), "0.xxx");
    EXPECT_EQ(placeOf(file.reserveVector(3)), "0.yzw");
}

TEST(ByteCodeRegisters, MatricesLeaveASpareRegisterAndArraysBeginBehindIt) {
    OBCRegisterFile file(REGISTER_FLOAT);
    const OBCValue matrix = file.reserveMatrix(3);
    EXPECT_EQ(placeOf(matrix.getScalar(7)), "2.y");
    EXPECT_EQ(placeOf(file.reserveScalar()), "0.w");
    EXPECT_EQ(placeOf(file.reserveMatrix(2)[1]), "3.zw");

    const OBCValue array = file.reserveArray(6);
    // The array starts at register 4 with four elements to a register, so element 5 is the second
    // of register 5.
    EXPECT_EQ(placeOf(array[5]), "5.y");
    EXPECT_EQ(internalErrorOf([&] { array[6]; }), "index < arraySize_");
    EXPECT_EQ(file.reserveMatrix(3).registerIndex(), 6);
}

TEST(ByteCodeRegisters, AnIndexNeverReachesTheBitOfTheIntegerFile) {
    OBCRegisterFile file(REGISTER_FLOAT);
    // This takes 32766 registers, and three more for the matrix would make 32769, past index
    // 32767. The array must stay alive to hold them.
    const OBCValue almostAll = file.reserveArray(4 * 32766);
    EXPECT_EQ(internalErrorOf([&] { file.reserveMatrix(3); }),
              "( registerIndex & OBCConstants::registerTypeMask_ ) == 0");
}

TEST(ByteCodeRegisters, PinningMovesNothing) {
    std::mt19937 random(1);
    OBCRegisterFile plain(REGISTER_FLOAT), pinned(REGISTER_FLOAT);
    // Overwriting a temporary frees its place in both files alike, so pinning is the only
    // difference between them.
    std::vector<std::pair<OBCValue, OBCValue>> variables, temporaries(6);
    for (int step = 0; step < 1000; ++step) {
        const int shape = random() % 7 + 1;
        const auto reserve = [&](OBCRegisterFile& file) {
            return shape <= 4 ? file.reserveVector(shape) : file.reserveMatrix(shape - 3);
        };
        const std::pair values(reserve(plain), reserve(pinned));
        ASSERT_TRUE(values.first == values.second) << "step " << step;
        if (random() % 4 == 0) {
            pinned.pin(variables.emplace_back(values).second);
        } else {
            temporaries[random() % temporaries.size()] = values;
        }
    }
}

}  // namespace
}  // namespace Tarn::Test
