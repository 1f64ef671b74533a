#include "backend_jex/translate/Coalescing.h"

#include <algorithm>

namespace Tarn::DazedIdarodar {
namespace {

using ir::Instruction;

/// A group this large is joined to no other, which keeps the work linear in the size of the function.
constexpr size_t kMaxGroupSize = 64;

/// An operation, or the end of a block.
struct Point {
    const ir::BasicBlock* pBlock;
    size_t index;
};

/// The operations of a block from `start` up to, but not including, `end`.
struct Stretch {
    const ir::BasicBlock* pBlock;
    size_t start, end;

    bool contains(Point point) const { return point.pBlock == pBlock && start <= point.index && point.index < end; }
};

struct Write {
    Point point;
    const ir::Value* pSource;
};

/// Values that share their registers. Each begins in a group of its own.
struct Group {
    TarnVector<const ir::Value*> members;
    TarnVector<Write> writes;
    TarnVector<Point> reads;
    TarnVector<Stretch> lifetime;
    bool bClosed = false;  ///< It is joined to no other.
};

/// Walks back from the reads to the writes. Fails if that is far, or if a read can find what an earlier run left.
bool traceLifetime(Group& group) {
    if (group.writes.size() > kMaxGroupSize) return false;
    TarnVector<const ir::BasicBlock*> entered;
    for (TarnVector<Point> ends = std::move(group.reads); !ends.empty();) {
        const auto [pBlock, end] = ends.back();
        ends.pop_back();
        Stretch& stretch = group.lifetime.emplace_back(Stretch{pBlock, 0, end});
        bool bWritten = false;
        for (const Write& write : group.writes) {
            if (!stretch.contains(write.point)) continue;
            stretch.start = write.point.index;
            bWritten = true;
        }
        if (group.lifetime.size() > kMaxGroupSize || (!bWritten && pBlock->inlets().empty())) return false;
        if (bWritten) continue;

        for (const auto& pInlet : pBlock->inlets()) {
            const ir::BasicBlock* pBefore = pInlet.lock().get();
            if (std::ranges::find(entered, pBefore) != entered.end()) continue;
            entered.push_back(pBefore);
            ends.push_back({pBefore, pBefore->operations().size()});
        }
    }
    return true;
}

class Coalescer {
public:
    auto run(const ir::BasicBlockVector& blocks) {
        for (const auto& pBlock : blocks) {
            for (Point here{pBlock.get(), 0}; here.index < pBlock->operations().size(); ++here.index)
                if (const auto* pInstruction = ir::as<Instruction>(pBlock->operations()[here.index]))
                    record(*pInstruction, here);
        }
        for (Group& group : groups_) group.bClosed = group.bClosed || !traceLifetime(group);
        for (const auto& [pTarget, pSource] : copies_) tryToJoin(*groupOf(*pTarget), *groupOf(*pSource));

        TarnVector<TarnVector<const ir::Value*>> result;
        for (Group& group : groups_)
            if (group.members.size() > 1) result.push_back(std::move(group.members));
        return result;
    }

private:
    /// Null unless the value is a local variable or a load from one.
    Group* groupOf(const ir::Value& value) {
        const auto* pInstruction = ir::as<Instruction>(&value);
        if (!pInstruction || !(pInstruction->opcode() == Instruction::Alloc || isLocalLoad(*pInstruction)))
            return nullptr;
        Group*& pGroup = groupsByMember_[&value];
        if (!pGroup) (pGroup = &groups_.emplace_back())->members = {&value};
        return pGroup;
    }

    static bool isLocalLoad(const Instruction& instruction) {
        return instruction.opcode() == Instruction::Load && hasOpcode(instruction.operand(0), Instruction::Alloc);
    }

    void record(const Instruction& instruction, Point here) {
        if (isLocalLoad(instruction)) return recordCopy(instruction, *instruction.operand(0), here);
        if (instruction.opcode() == Instruction::Store && hasOpcode(instruction.operand(1), Instruction::Alloc))
            return recordCopy(*instruction.operand(1), *instruction.operand(0), here);

        for (const ir::ValuePtr& pOperand : instruction.operands()) {
            Group* pGroup = groupOf(*pOperand);
            if (!pGroup) continue;
            pGroup->reads.push_back(here);
            // Whatever is given a variable's address may write there.
            pGroup->bClosed |= hasOpcode(pOperand, Instruction::Alloc);
        }
    }

    void recordCopy(const ir::Value& target, const ir::Value& source, Point here) {
        groupOf(target)->writes.push_back({here, &source});
        if (Group* pSource = groupOf(source)) {
            pSource->reads.push_back(here);
            copies_.emplace_back(&target, &source);
        }
    }

    /// Whether one group is given a value that neither holds already, while the other still needs its own.
    bool overwrites(const Group& writer, const Group& other) {
        return std::ranges::any_of(writer.writes, [&](const Write& write) {
            const Group* pSource = groupOf(*write.pSource);
            return pSource != &writer && pSource != &other &&
                   std::ranges::any_of(other.lifetime, [&](const Stretch& s) { return s.contains(write.point); });
        });
    }

    void tryToJoin(Group& from, Group& into) {
        if (&from == &into || from.bClosed || into.bClosed || overwrites(from, into) || overwrites(into, from)) return;
        for (const ir::Value* pMember : from.members) groupsByMember_[pMember] = &into;
        const auto append = [](auto& list, const auto& more) { list.insert(list.end(), more.begin(), more.end()); };
        append(into.members, from.members);
        append(into.writes, from.writes);
        append(into.lifetime, from.lifetime);
        into.bClosed = into.writes.size() + into.lifetime.size() > kMaxGroupSize;
        from = {};
    }

    TarnList<Group> groups_;
    TarnHashMap<const ir::Value*, Group*> groupsByMember_;
    /// Each target with its source.
    TarnVector<std::pair<const ir::Value*, const ir::Value*>> copies_;
};

}  // namespace

TarnVector<TarnVector<const ir::Value*>> coalesceCopies(const ir::BasicBlockVector& blocks) {
    return Coalescer().run(blocks);
}

}  // namespace Tarn::DazedIdarodar
