#pragma once
// Captures what the geometry writes to a standard stream while the object lives.
#include <iostream>
#include <sstream>
#include <string>

namespace camtest {

class StreamCapture {
public:
    explicit StreamCapture(std::ostream &stream) : stream(stream), old(stream.rdbuf(buffer.rdbuf())) {}
    ~StreamCapture() { stream.rdbuf(old); }
    std::string text() const { return buffer.str(); }

private:
    std::ostream &stream;
    std::ostringstream buffer;
    std::streambuf *old;
};

} // namespace camtest
