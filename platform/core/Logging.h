/*
 * An output stream that passes its characters one at a time through an inserter into another
 * stream's buffer. The buffer sets up no put area, so each character reaches overflow and from
 * there the inserter, which remembers whether a line has begun.
 */
#pragma once

#include <ostream>
#include <streambuf>

namespace Tarn::Logging {

/// Passes characters on and indents every line that holds any.
class LoggingInserter {
public:
    void setIndent(int indent) { indent_ = indent; }
    int operator()(std::streambuf& destination, int character);

private:
    int indent_ = 0;
    bool bAtLineStart_ = true;
};

/// An unbuffered stream buffer that writes through an inserter.
template <class Inserter>
class FilteringOutputStreambuf : public std::streambuf {
public:
    explicit FilteringOutputStreambuf(std::streambuf* pDestination) : pDestination_(pDestination) {}

    Inserter& inserter() { return inserter_; }

protected:
    int overflow(int character) override {
        // An eof argument carries no character, so the inserter must not see it.
        if (character == traits_type::eof()) return sync();
        // With no destination each character fails, which the stream turns into its bad state.
        return pDestination_ ? inserter_(*pDestination_, character) : traits_type::eof();
    }

private:
    std::streambuf* pDestination_;
    Inserter inserter_;
};

// The buffer is the first base so that it is constructed before std::ostream receives it. The
// destination's buffer is borrowed and must outlive this stream.
template <class Inserter = LoggingInserter>
class FilteringOStream : private FilteringOutputStreambuf<Inserter>, public std::ostream {
public:
    explicit FilteringOStream(std::ostream& destination)
        : FilteringOutputStreambuf<Inserter>(destination.rdbuf()), std::ostream(this) {}

    using FilteringOutputStreambuf<Inserter>::inserter;
};

}  // namespace Tarn::Logging
