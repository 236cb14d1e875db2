#pragma once

namespace mm1sim {

// Root of the program's class tree: every simulation object is destroyed
// through a base pointer by whoever owns it, so the destructor is virtual here
// once and for all.
class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;

protected:
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
};

} // namespace mm1sim
