#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace WGFShaderCompiler {

/// The numbers of the blocks that a data-flow analysis has still to visit; at first all of them. They are taken in
/// whole sweeps, in the direction `Order`, so that a loop is gone over again once and not once for each back edge.
template <class Order>
class WorkList {
public:
    explicit WorkList(size_t count) : pending_(count, true) {
        for (uint32_t number = 0; number < count; ++number) nextSweep_.push(number);
    }

    bool empty() const { return thisSweep_.empty() && nextSweep_.empty(); }

    uint32_t take() {
        if (thisSweep_.empty()) thisSweep_.swap(nextSweep_);
        current_ = thisSweep_.top();
        thisSweep_.pop();
        pending_[current_] = false;
        return current_;
    }

    void add(uint32_t number) {
        if (pending_[number]) return;
        pending_[number] = true;
        (Order()(number, current_) ? thisSweep_ : nextSweep_).push(number);
    }

private:
    std::priority_queue<uint32_t, std::vector<uint32_t>, Order> thisSweep_, nextSweep_;
    std::vector<bool> pending_;
    uint32_t current_ = 0;
};

using ForwardWorkList = WorkList<std::greater<>>;
using BackwardWorkList = WorkList<std::less<>>;

}  // namespace WGFShaderCompiler
