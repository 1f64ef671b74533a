/*
 * Interprets a byte code program on the CPU, one pixel at a time. Player first consumes the
 * leading records, which tell it where parameters, defaults and textures live, and keeps the rest
 * as instructions. For each pixel it resets the registers, walks the instructions while tracking
 * open ifs, and returns the components of the output parameter. Operands are turned into lists of
 * places, so that load, compute and store work alike for vectors, swizzles and matrices.
 */
#include "support/ByteCodePlayer.h"

#include <bit>
#include <cmath>
#include <numeric>
#include <span>
#include <stdexcept>

namespace Tarn::Test {
namespace {

// clang-format off
enum Code {
    // The values count up from 1 and are the encoding itself, so a code inserted in the middle
    // would shift all that follow it. Records start at 0xA0, which is how the constructor tells
    // them from instructions.
    Add = 1, Sub, Mul, Reciprocal, IntDivide, Atan2, Pow, Mod, Min, Max, Step, Sin, Cos, Tan, Asin, Acos, Atan, Exp, Exp2,
    Log, Log2, Sqrt, ReciprocalSqrt, Abs, Sign, Floor, Ceil, Fract, Copy, FloatToInt, IntToFloat, MatrixMatrix,
    VectorMatrix, MatrixVector, Normalize, Length, Distance, Dot, Cross, Equal, NotEqual, Less, LessEqual, Not, And, Or,
    Xor, SampleNearest, SampleLinear, LoadConstant, Select, If, Else, EndIf, FloatToBool, BoolToFloat, IntToBool,
    BoolToInt, VectorEqual, VectorNotEqual, Any, All,
    KernelMetadata = 0xA0, Parameter, ParameterMetadata, Texture, Name, Version
};
// clang-format on

/// The integers that tests use are small enough for floats to hold them exactly.
using Values = std::vector<float>;
/// Components of registers, each as four times its register operand plus its number.
using Places = std::vector<int>;

// This bit in a register number marks the integer registers, whose constants are 16-bit. Their
// places start at 4 * 0x8000 = 131072, just after the last place of the float registers.
constexpr int kIntegerFile = 0x8000;

void require(bool bCondition, const char* pProblem) {
    if (!bCondition) throw std::runtime_error(std::string("byte code: ") + pProblem);
}

int u16At(const unsigned char* pBytes) {
    return pBytes[0] | pBytes[1] << 8;
}

// The two kinds differ in byte order: integers are signed and have the low byte first, floats have
// the high byte first, so 3F 80 00 00 is 1.0. The unsigned first byte keeps the shift by 24 out of
// a sign bit.
float numberAt(const unsigned char* p, bool bInteger) {
    if (bInteger) return static_cast<std::int16_t>(u16At(p));
    return std::bit_cast<float>(unsigned{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

// The highest of the four bits is component 0: operand 2 with mask 0b1010 gives places 8 and 10.
Places masked(int operand, int mask) {
    Places places;
    for (int i = 0; i < 4; ++i) {
        if (mask & 8 >> i) places.push_back(4 * operand + i);
    }
    return places;
}

// Each column of a 3x3 matrix has a register to itself and leaves its fourth component out, so
// operand 2 gives 8, 9, 10, 12, 13, 14, 16, 17, 18. A 2x2 matrix fills a single register.
Places matrix(int operand, int size) {
    Places places;
    for (int i = 0; i < size * size; ++i) places.push_back(4 * operand + (size == 3 ? i / 3 * 4 + i % 3 : i));
    return places;
}

// The third byte has two bits per component with the first one on top: 0b00011011 reads x, y, z, w
// in order.
Places swizzled(const unsigned char* pSource, int count) {
    Places places;
    for (int i = 0; i < count; ++i) places.push_back(4 * u16At(pSource) + (pSource[2] >> (6 - 2 * i) & 3));
    return places;
}

// Here d is what the destination held before and s is the source; unary operations ignore d. Mod
// rounds down and IntDivide towards zero, so -1 mod 3 is 2 but -7 divided by 2 is -3. Truth values
// come out as 0 or 1.
float componentwise(int code, float d, float s) {
    switch (code) {
        case Add: return d + s;
        case Sub: return d - s;
        case Mul: return d * s;
        case Reciprocal: return 1 / s;
        case IntDivide: return std::trunc(d / s);
        case Atan2: return std::atan2(d, s);
        case Pow: return std::pow(d, s);
        case Mod: return d - s * std::floor(d / s);
        case Min: return std::min(d, s);
        case Max: return std::max(d, s);
        case Step: return s >= d;
        case Sin: return std::sin(s);
        case Cos: return std::cos(s);
        case Tan: return std::tan(s);
        case Asin: return std::asin(s);
        case Acos: return std::acos(s);
        case Atan: return std::atan(s);
        case Exp: return std::exp(s);
        case Exp2: return std::exp2(s);
        case Log: return std::log(s);
        case Log2: return std::log2(s);
        case Sqrt: return std::sqrt(s);
        case ReciprocalSqrt: return 1 / std::sqrt(s);
        case Abs: return std::abs(s);
        case Sign: return (s > 0) - (s < 0);
        case Floor: return std::floor(s);
        case Ceil: return std::ceil(s);
        case Fract: return s - std::floor(s);
        case FloatToInt: return std::trunc(s);
        case Copy:
        case IntToFloat: return s;
        case FloatToBool:
        case BoolToFloat:
        case IntToBool:
        case BoolToInt: return s != 0;
        case Not: return s == 0;
        case And: return d != 0 && s != 0;
        case Or: return d != 0 || s != 0;
        case Xor: return (d != 0) != (s != 0);
        case Less: return d < s;
        case LessEqual: return d <= s;
        case VectorEqual: return d == s;
        case VectorNotEqual: return d != s;
        default: throw std::runtime_error("byte code: unknown opcode");
    }
}

Values componentwise(int code, Values d, const Values& s) {
    // Applies to unary operations too: the destination must select as many components as the
    // source, even though its old values do not matter.
    require(d.size() == s.size(), "operands of different shapes");
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = componentwise(code, d[i], s[i]);
    return d;
}

float dot(const Values& a, const Values& b) {
    const Values products = componentwise(Mul, a, b);
    return std::accumulate(products.begin(), products.end(), 0.0f);
}

float length(const Values& v) {
    return std::sqrt(dot(v, v));
}

/// Of two matrices by column, where `a` has `n` columns and `b` has `n` rows. A vector is one row or one column.
Values product(const Values& a, const Values& b, std::size_t n) {
    // Result i lies in row i % rows and column i / rows. With n = 2, a = {1, 2, 3, 4} and b = {5,
    // 6}, the first entry is 1 * 5 + 3 * 6 = 23 and the second 2 * 5 + 4 * 6 = 34.
    const std::size_t rows = a.size() / n;
    Values result(rows * (b.size() / n));
    for (std::size_t i = 0; i < result.size(); ++i) {
        for (std::size_t k = 0; k < n; ++k) result[i] += a[k * rows + i % rows] * b[i / rows * n + k];
    }
    return result;
}

Values compute(int code, const Values& d, const Values& s, int matrixSize) {
    switch (code) {
        case MatrixMatrix:
        case VectorMatrix: return product(d, s, matrixSize);
        // The vector is in the destination and the matrix in the source, as for VectorMatrix, so
        // the operands swap to put the matrix on the left.
        case MatrixVector: return product(s, d, matrixSize);
        case Normalize: return componentwise(Mul, s, Values(s.size(), 1 / length(s)));
        case Length: return {length(s)};
        case Distance: return {length(componentwise(Sub, d, s))};
        case Dot: return {dot(d, s)};
        case Cross: return {d[1] * s[2] - d[2] * s[1], d[2] * s[0] - d[0] * s[2], d[0] * s[1] - d[1] * s[0]};
        // Equal and NotEqual compare whole operands and give one value; VectorEqual and
        // VectorNotEqual fall through to the default and give one per component.
        case Equal: return {float(d == s)};
        case NotEqual: return {float(d != s)};
        case Any: return {float(std::ranges::count(s, 0.0f) < std::ssize(s))};
        case All: return {float(std::ranges::count(s, 0.0f) == 0)};
        default: return componentwise(code, d, s);
    }
}

// A position outside, or NaN, fails the test and reads 0, so the conversions to int only see
// values within the image.
float texel(const ImageCPU& image, float x, float y, int channel) {
    const bool bInside = x >= 0 && x < image.width() && y >= 0 && y < image.height();
    return bInside ? image.pixel(static_cast<int>(x), static_cast<int>(y))[channel] : 0;
}

float bilinear(const ImageCPU& image, float x, float y, int channel) {
    // Pixel centres lie at halves: x = 1.25 blends columns 0 and 1, with 0.75 as the weight of
    // column 1.
    const float left = std::floor(x - 0.5f);
    const float low = std::floor(y - 0.5f);
    const auto row = [&](float at) {
        return std::lerp(texel(image, left, at, channel), texel(image, left + 1, at, channel), x - 0.5f - left);
    };
    return std::lerp(row(low), row(low + 1), y - 0.5f - low);
}

class Player {
public:
    // Stops at the first byte below KernelMetadata, which leaves unread_ at the instructions. The
    // textures are kept as pointers, so the scene must outlive the player.
    Player(std::span<const unsigned char> program, const Scene& scene) : unread_(program) {
        while (!unread_.empty() && unread_.front() >= KernelMetadata) readRecord(scene);
    }

    Values runPixel(int x, int y) {
        // Starting from the defaults each time keeps one pixel's registers from leaking into the
        // next.
        registers_ = defaults_;
        if (!outCoord_.empty()) store(outCoord_, {x + 0.5f, y + 0.5f});

        // One entry per open if, and an instruction runs only while all are true. An if inside a
        // skipped branch pushes false without reading its condition; its else flips that to true,
        // but the outer false still holds everything back.
        std::vector<bool> conditions;
        std::vector<int> tested;  ///< The place of each open if's condition.
        // Iterates over a copy, so that unread_ still points to the first instruction for the next
        // pixel.
        for (auto rest = unread_; !rest.empty();) {
            const unsigned char* pInstruction = take(rest, rest.front() == Select ? 16 : 8);
            const bool bActive = std::ranges::count(conditions, false) == 0;
            if (*pInstruction == If) {
                conditions.push_back(bActive && conditionOf(pInstruction));
                tested.push_back(swizzled(pInstruction + 4, 1).front());
            } else if (*pInstruction == Else || *pInstruction == EndIf) {
                require(!conditions.empty(), "no open if");
                *pInstruction == Else ? conditions.back().flip() : (conditions.pop_back(), tested.pop_back());
            } else {
                // A player that reads the condition again at the else would take the other way.
                for (const int place : writtenBy(pInstruction))
                    require(std::ranges::count(tested, place) == 0, "an if's condition is written inside it");
                // The check above also covers branches that are skipped, so a program is refused
                // whichever way this pixel goes.
                if (bActive) execute(pInstruction);
            }
        }
        require(conditions.empty(), "an if is left open");
        return load(output_);
    }

private:
    // Advances the span and returns the start of the bytes it passed. The length is checked first,
    // so a truncated program throws instead of being read past its end.
    static const unsigned char* take(std::span<const unsigned char>& bytes, std::size_t count) {
        require(count <= bytes.size(), "cut short");
        return std::exchange(bytes, bytes.subspan(count)).data();
    }

    // Consumes the terminating zero as well, so the next read starts right after the string.
    std::string readString() {
        std::string text;
        while (const char c = *take(unread_, 1)) text += c;
        return text;
    }

    void readRecord(const Scene& scene) {
        switch (*take(unread_, 1)) {
            case Version: take(unread_, 4); break;
            case Name: take(unread_, u16At(take(unread_, 2))); break;
            case Parameter: readParameter(); break;
            case Texture: {
                const int index = *take(unread_, 2);
                // Throws if the scene has no input of that name.
                textures_[index] = &scene.inputs.at(readString());
                break;
            }
            default: readMetadata();
        }
    }

    void readParameter() {
        const unsigned char* pFields = take(unread_, 5);
        // The last field depends on the type: for types 5 to 7 it is the matrix size, for the
        // others a component mask.
        const bool bMatrix = pFields[1] >= 5 && pFields[1] <= 7;
        // Remembered for the metadata records that follow, whose defaults go to these places.
        lastDeclared_ = (bMatrix ? matrix : masked)(u16At(pFields + 2), pFields[4]);
        if (readString() == "_OutCoord") outCoord_ = lastDeclared_;
        if (pFields[0] == 2) output_ = lastDeclared_;
    }

    void readMetadata() {
        constexpr int kCountByType[] = {0, 1, 2, 3, 4, 4, 9, 16, 1, 2, 3, 4, 0, 1, 2, 3, 4};
        const int type = *take(unread_, 1);
        const bool bInteger = type >= 8;
        const bool bDefault = readString() == "defaultValue";
        if (kCountByType[type] == 0) readString();
        // Values are read even when they are not defaults, because the next record starts after
        // them. Types with a count of 0 carry a string instead, read above.
        for (int i = 0; i < kCountByType[type]; ++i) {
            const float value = numberAt(take(unread_, bInteger ? 2 : 4), bInteger);
            if (bDefault) defaults_[lastDeclared_.at(i)] = value;
        }
    }

    bool conditionOf(const unsigned char* pInstruction) const { return load(swizzled(pInstruction + 4, 1))[0] != 0; }

    // Depends on Equal, NotEqual, Less and LessEqual being consecutive in Code.
    static bool compares(int code) {
        return (code >= Equal && code <= LessEqual) || code == VectorEqual || code == VectorNotEqual;
    }

    static Places destinationOf(const unsigned char* p) {
        // The top four bits of byte 3 are the mask, the next two the matrix size minus one and the
        // last two the source size minus one. 0xE2 thus means x, y, z from three components, and
        // 0x08, with its empty mask, a whole 3x3 matrix.
        const int mask = p[3] >> 4;
        return mask != 0 ? masked(u16At(p + 1), mask) : matrix(u16At(p + 1), (p[3] >> 2 & 3) + 1);
    }

    // A comparison uses its destination field only as the left operand. The result always goes to
    // the first integer register, of which all four components count as written.
    static Places writtenBy(const unsigned char* p) {
        return compares(p[0]) ? masked(kIntegerFile, 15) : destinationOf(p);
    }

    void execute(const unsigned char* p) {
        const int code = p[0];
        const int matrixSize = (p[3] >> 2 & 3) + 1;
        const Places dest = destinationOf(p);
        const auto source = [&](const unsigned char* pSource, int selectSize) {
            return load(matrixSize > 1 ? matrix(u16At(pSource), matrixSize) : swizzled(pSource, selectSize + 1));
        };

        if (code == LoadConstant) {
            // The format gives a constant a vector for its destination and nothing else.
            require(matrixSize == 1 && p[3] >> 4 != 0, "a constant loaded into a matrix");
            return store(dest, Values(dest.size(), numberAt(p + 4, u16At(p + 1) & kIntegerFile)));
        }
        if (code == Select) {
            // Select has its condition at byte 4 and the two candidates at 8 and 12, each with its
            // own component count in the top bits of its fourth byte.
            const unsigned char* pChosen = p + (conditionOf(p) ? 8 : 12);
            return store(dest, source(pChosen, pChosen[3] >> 6));
        }

        const Values s = source(p + 4, p[3] & 3);
        if (code == SampleNearest || code == SampleLinear) {
            const auto sample = code == SampleNearest ? texel : bilinear;
            Values pixel;
            // Channels are assigned by position in the destination, not by component: the first
            // place written receives channel 0.
            for (int i = 0; i < std::ssize(dest); ++i)
                pixel.push_back(sample(*textures_.at(p[7]), s.at(0), s.at(1), i));
            return store(dest, pixel);
        }

        // Both operands are loaded before anything is stored, so a source may overlap the
        // destination, as when swapping two components.
        store(writtenBy(p), compute(code, load(dest), s, matrixSize));
    }

    /// What was never written is not a number.
    Values load(const Places& places) const {
        Values values;
        for (const int place : places) values.push_back(registers_.contains(place) ? registers_.at(place) : NAN);
        return values;
    }

    void store(const Places& places, const Values& values) {
        // Writes as many places as there are values: a dot product changes only the first place of
        // its destination. More values than places make at() throw.
        for (std::size_t i = 0; i < values.size(); ++i) registers_[places.at(i)] = values[i];
    }

    std::span<const unsigned char> unread_;  ///< After the records, the instructions.
    std::map<int, const ImageCPU*> textures_;
    Places lastDeclared_, outCoord_, output_;
    std::map<int, float> defaults_, registers_;
};

}  // namespace

// Appends the output components of each pixel, row by row from y = 0. One player serves all
// pixels, since the records do not depend on the position.
Pixels playByteCode(const DazedIdarodar::OBCProgram& program, const Scene& scene) {
    Player player(program, scene);
    Pixels pixels;
    for (int y = 0; y < scene.height; ++y) {
        for (int x = 0; x < scene.width; ++x) std::ranges::copy(player.runPixel(x, y), std::back_inserter(pixels));
    }
    return pixels;
}

}  // namespace Tarn::Test
