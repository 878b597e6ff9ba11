// Reference counting for the host's COM-shaped objects, written once for
// every facade: a plain count whose last release deletes the object, and a
// resource's count, which also holds the object's owner (a device) while a
// caller holds the object and answers pins, the owner's own holds on it.
#pragma once
#include <atomic>

#include "host/com/com.h"

namespace host::com {

// COM's count for an object implementing `Interface`: it starts at 1 (the
// creator's reference) and the last release deletes the object.
template <class Interface>
class Object : public Interface {
public:
    Object() = default;
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    std::atomic<ULONG> references_{1};
};

// An owner's hold on one of its resources (a bound target, texture or
// buffer): it keeps the resource but not the owner, so neither keeps the
// other alive.
class Pinnable {
public:
    virtual void Pin() = 0;
    virtual void Unpin() = 0;

protected:
    ~Pinnable() = default;
};

// A resource of an owner: while a caller holds it, it holds the owner; it is
// deleted once neither a caller's reference nor a pin is left. Pins and the
// owner's count are touched only on the owner's thread.
template <class Interface, class Owner>
class OwnedObject : public Interface, public Pinnable {
public:
    // Takes a reference on `owner` for the creator's reference; an object
    // whose count a holder keeps instead (and overrides) takes none.
    explicit OwnedObject(Owner* owner, bool holdsOwner = true) : owner_(owner) {
        if (holdsOwner) owner_->AddRef();
    }
    virtual ~OwnedObject() = default;
    OwnedObject(const OwnedObject&) = delete;
    OwnedObject& operator=(const OwnedObject&) = delete;

    ULONG AddRef() override {
        const ULONG n = ++references_;
        if (n == 1) owner_->AddRef();
        return n;
    }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            // The owner goes last: deleting the resource may still need it.
            Owner* owner = owner_;
            if (pins_ == 0) delete this;
            owner->Release();
        }
        return left;
    }
    void Pin() override { ++pins_; }
    void Unpin() override {
        if (--pins_ == 0 && references_ == 0) delete this;
    }

protected:
    Owner* owner_;
    std::atomic<ULONG> references_{1};
    int pins_ = 0;
};

}  // namespace host::com
